#pragma once
// TouchJoystick: an on-screen joystick — a background ring (bg) and a thumb
// that follows the finger within the radius, on the component's own widget
// (which carries the collider). Released, the root fades back to minAlpha
// over half a second. Positions are the interface camera's local units;
// the axis is the thumb's offset from the root. While disabled (SetActive
// false) presses and drags only clear IsHolding and no listener is called.
// Engine-side only; main thread.

#include <functional>

#include "engine/math/vector.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/ui_event_receiver.h"

namespace tessera {
namespace engine {
class UISprite;
class UIWidget;
}  // namespace engine

class TouchJoystick : public engine::Component, public engine::IUIEventReceiver {
 public:
  static constexpr float FADE_SECONDS = 0.5f;

  engine::Ref<engine::UISprite> bg, thumb;
  bool isLimitRange = true;
  float minAlpha = 0.3f;
  std::function<void()> OnMoveStart, OnHolding, OnMoveEnd;

  engine::Vector2 JoystickAxis() const { return _joystickAxis; }
  engine::Vector2 LastJoystickAxis() const { return _lastJoystickAxis; }
  // Normalised (axis.x - press.x, 0, axis.y - press.y).
  engine::Vector3 Forward() const;
  int Radius() const { return _radius; }
  void set_Radius(int radius);
  float MinAlpha() const { return minAlpha; }
  bool IsLimitRange() const { return isLimitRange; }
  bool IsDisable() const { return _isDisable; }
  bool IsHolding() const { return isHolding_; }
  bool IsPressed() const { return isPressed_; }
  void SetActive(bool active) { _isDisable = !active; }

  // The interface pointer, in screen pixels (the UI camera's current
  // touch when left empty); tests may set it.
  std::function<engine::Vector2()> pointerPosition;

  void Awake() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnPress(bool pressed) override;
  void OnDragStart() override;
  void OnDrag(engine::Vector2 delta) override;
  void OnDragEnd() override;

 private:
  engine::Vector2 TouchLocal() const;
  void UpdateAxis();
  void ApplySize();

  engine::Ref<engine::UIWidget> _root;
  int _radius = 100;
  engine::Vector2 _joystickAxis, _lastJoystickAxis, _checkJoystickAxis;
  bool _isDisable = false, isHolding_ = false, isPressed_ = false;
  float _fadeLeft = 0;  // seconds of fade still to run
};

}  // namespace tessera
