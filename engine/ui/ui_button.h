#pragma once
// UIButton: turns its target widget's colour (and, when set, its sprite)
// to the normal, hover, pressed or disabled look as the pointer comes and
// goes, and runs onClick when clicked while enabled. Colours fade over
// `duration` seconds of real time. A button is enabled while the component
// and the collider on its object are. Main thread only.

#include <string>

#include "engine/bundle/template_setters.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/ui_callback_list.h"
#include "engine/ui/ui_event_receiver.h"

namespace tessera::engine {

class UIWidget;

class UIButton : public Component, public IUIEventReceiver, public TemplateConfigurable {
 public:
  enum class State { Normal, Hover, Pressed, Disabled };

  Color hover{225 / 255.0f, 200 / 255.0f, 150 / 255.0f, 1};
  Color pressed{183 / 255.0f, 163 / 255.0f, 123 / 255.0f, 1};
  Color disabledColor{0.5f, 0.5f, 0.5f, 1};
  float duration = 0.2f;
  // Sprite names per state for a sprite target (empty: keep the sprite).
  std::string normalSprite, hoverSprite, pressedSprite, disabledSprite;
  UICallbackList onClick;

  // The object whose widget changes (null: the button's own object).
  SceneObject* tweenTarget() const { return target_.get(); }
  void set_tweenTarget(SceneObject* target);
  // The normal colour: the target widget's colour when the button first ran.
  Color defaultColor();
  void set_defaultColor(Color c);

  bool isEnabled() const;
  void set_isEnabled(bool enabled);
  State state() const { return state_; }
  void SetState(State state, bool immediate);

  // The button whose onClick is running, or null.
  static UIButton* current();

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnHover(bool isOver) override;
  void OnPress(bool isPressed) override;
  void OnClick() override;
  void OnDragOver(SceneObject* dragged) override;
  void OnDragOut(SceneObject* dragged) override;
  bool SetTemplateProperty(std::string_view name, const TemplateValue& value) override;

 private:
  UIWidget* TargetWidget() const;
  void Capture();
  Color ColorOf(State s);

  Ref<SceneObject> target_;
  State state_ = State::Normal;
  bool captured_ = false;
  Color defaultColor_ = Color::white();
  std::string defaultSprite_;
  Color from_, to_;
  float fadeLeft_ = 0;
};

}  // namespace tessera::engine
