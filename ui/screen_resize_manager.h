#pragma once
// ScreenResizeManager: keeps the interface inside the usable area of phones
// with a display cut-out on one side, for both landscape orientations. On
// first access it decides the phone state (a safe area that starts right of
// x = 0 means IPhoneX: cut-out on the left in landscape-left), computes the
// usable rectangle in interface units for landscape-left and its mirror for
// landscape-right, and, when both exist, watches the orientation every
// 0.1 s of real time (timer "ScreenResizeManagerUpdate" of the engine-side
// Timer). A change calls the engine-side listeners, then the scripts'
// callback; the first reading never does. On phones without cut-out every
// operation does nothing and no timer runs.
//
// Orientation values are the engine's numbers: 3 landscape-left, 4
// landscape-right, 0 before any reading. In the editor the orientation
// comes from the preference "ScreenOrientationKey". The safe area and the
// device's physical orientation come from `device()`, the engine's device
// facts (set by the player or a test before first access). Main thread
// only; one instance per engine.

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "engine/render/screen.h"
#include "engine/scene/scene_object.h"
#include "lua/script_function.h"

namespace tessera {
namespace engine {
class SceneObject;
class UIWidget;
}  // namespace engine

enum class PhoneState : int32_t { None = 0, Default = 1, IPhoneX = 2 };

struct EdgeInset {
  int Left = 0, Bottom = 0, Right = 0, Top = 0, Width = 0, Height = 0;
};

class ScreenResizeManager {
 public:
  struct Rect {
    float X = 0, Y = 0, Width = 0, Height = 0;
    float Left = 0, Bottom = 0, Right = 0, Top = 0;
    float ScreenWidth = 0, ScreenHeight = 0;
  };
  struct Device {
    float safeAreaX = 0;  // left edge of the safe area, pixels
    engine::ScreenOrientation physicalOrientation = engine::ScreenOrientation::LandscapeLeft;
  };

  static constexpr int ScreenFixedFill = 20;
  static constexpr const char* ORIENTATION_KEY = "ScreenOrientationKey";
  static constexpr const char* PHONE_STATE_KEY = "PhoneStateKey";
  static constexpr const char* TIMER_NAME = "ScreenResizeManagerUpdate";
  static constexpr int LANDSCAPE_LEFT = 3, LANDSCAPE_RIGHT = 4;

  static ScreenResizeManager& Instance();
  static Device& device();

  void SetOnOrientationChangedCallback(lua::ScriptFunction fn) { luaOnOrientationChanged = std::move(fn); }
  // The rectangle of the current orientation, or none without cut-out.
  std::optional<Rect> GetRect() const;
  bool IsOrientationRight() const { return _curOrientation == LANDSCAPE_RIGHT; }
  bool IsNeedResize() const { return _leftRect.has_value() && _rightRect.has_value(); }
  // Fits the first panel at or under `object` to the usable area.
  void ResizePanel(engine::SceneObject* object, bool clip) const;
  // Stretches the widget over the full screen plus `fill` units around its pivot.
  void ScreenFilling(engine::UIWidget* widget, int fill) const;
  void ForceScreenSize(engine::UIWidget* widget) const { ScreenFilling(widget, 0); }
  static int GetScreenOrientation();
  static void SetScreenOrientation(int orientation);
  static int GetPhoneState();
  static void SetPhoneState(int state);

  PhoneState phoneState() const { return _phoneState; }
  int curOrientation() const { return _curOrientation; }
  // The orientation watch's step (the timer runs it).
  void UpdateOrientation();

  std::vector<std::function<void()>> OnOrientationChanged;
  lua::ScriptFunction luaOnOrientationChanged;

 private:
  ScreenResizeManager();
  static int ReadOrientation();

  PhoneState _phoneState = PhoneState::Default;
  std::map<PhoneState, EdgeInset> _insets;
  std::optional<Rect> _leftRect, _rightRect;
  int _curOrientation = 0;
};

// Size a widget to the full screen height (or width) in interface units,
// plus 10, once when they start.
class AutoBasedOnFullHeight : public engine::Component {
 public:
  void Start() override;
};
class AutoBasedOnFullWidth : public engine::Component {
 public:
  void Start() override;
};

}  // namespace tessera
