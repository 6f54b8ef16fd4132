/*
 * Styles a target widget by button state and runs click callbacks. The input notifications and
 * set_isEnabled all end in SetState, which records the present and wanted colours and swaps the
 * sprite; Update then moves the colour along. Everything relies on Capture having read the
 * widget's untouched look first, so SetState calls it before painting. The button whose callbacks
 * are running is kept per engine.
 */
#include "engine/ui/ui_button.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/core/per_engine.h"
#include "engine/ui/ui_camera.h"
#include "engine/ui/ui_collider.h"
#include "engine/ui/ui_sprite.h"

namespace tessera::engine {
namespace {

struct Buttons {
  Ref<UIButton> current;
};
Buttons& Shared() { return PerEngine<Buttons>(); }

Color Lerp(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace

UIButton* UIButton::current() { return Shared().current.get(); }

// Dropping the capture makes the next Capture read the new target's look, so a default colour set
// before this call is replaced when that target has a widget.
void UIButton::set_tweenTarget(SceneObject* target) {
  target_ = target;
  captured_ = false;
}

UIWidget* UIButton::TargetWidget() const {
  SceneObject* o = target_.get() ? target_.get() : sceneObject();
  return o ? o->GetComponent<UIWidget>() : nullptr;
}

// Runs once per target and must come before the first set_color, or a hover or pressed tint would
// be taken for the normal colour.
void UIButton::Capture() {
  if (captured_) return;
  captured_ = true;
  if (UIWidget* w = TargetWidget()) {
    defaultColor_ = w->color();
    if (auto* sprite = dynamic_cast<UISprite*>(w)) defaultSprite_ = sprite->spriteName();
  }
}

Color UIButton::defaultColor() {
  Capture();
  return defaultColor_;
}

void UIButton::set_defaultColor(Color c) {
  // Capturing first keeps a later Capture from overwriting c. Nothing is repainted here; the
  // colour shows at the next change to Normal.
  Capture();
  defaultColor_ = c;
}

bool UIButton::isEnabled() const {
  if (!isActiveAndEnabled()) return false;
  const auto* collider = sceneObject()->GetComponent<UICollider>();
  return !collider || collider->enabled();
}

void UIButton::set_isEnabled(bool enabled) {
  if (auto* collider = sceneObject()->GetComponent<UICollider>()) {
    collider->set_enabled(enabled);
  } else {
    set_enabled(enabled);
  }
  SetState(enabled ? State::Normal : State::Disabled, false);
}

Color UIButton::ColorOf(State s) {
  switch (s) {
    case State::Hover: return hover;
    case State::Pressed: return pressed;
    case State::Disabled: return disabledColor;
    default: return defaultColor();
  }
}

// The fade starts from the colour now shown, so a state change in mid-fade continues without a
// jump.
void UIButton::SetState(State s, bool immediate) {
  Capture();
  state_ = s;
  UIWidget* w = TargetWidget();
  if (!w) return;
  from_ = w->color();
  to_ = ColorOf(s);
  fadeLeft_ = immediate ? 0 : duration;
  if (fadeLeft_ <= 0) w->set_color(to_);
  if (auto* sprite = dynamic_cast<UISprite*>(w)) {
    const std::string& name = s == State::Hover      ? hoverSprite
                              : s == State::Pressed  ? pressedSprite
                              : s == State::Disabled ? disabledSprite
                                                     : normalSprite;
    // Falls back from the state's own name to normalSprite, then to the captured sprite.
    sprite->set_spriteName(name.empty() ? (normalSprite.empty() ? defaultSprite_ : normalSprite) : name);
  }
}

void UIButton::Start() { Capture(); }

void UIButton::OnEnable() {
  if (captured_) SetState(isEnabled() ? State::Normal : State::Disabled, true);
}

void UIButton::OnDisable() {
  // Applied at once, because a disabled button gets no Update to finish a fade.
  if (captured_) SetState(State::Normal, true);
}

void UIButton::Update() {
  if (fadeLeft_ <= 0) return;
  UIWidget* w = TargetWidget();
  if (!w) return;
  fadeLeft_ -= Engine::Current().time().unscaledDeltaTime();
  // With duration 0.2 and 0.05 left, t is 1 - 0.25 = 0.75. The last step may take fadeLeft_ below
  // zero, which the clamp turns into 1.
  const float t = duration > 0 ? std::clamp(1 - fadeLeft_ / duration, 0.0f, 1.0f) : 1.0f;
  w->set_color(Lerp(from_, to_, t));
}

void UIButton::OnHover(bool isOver) {
  if (isEnabled()) SetState(isOver ? State::Hover : State::Normal, false);
}

void UIButton::OnPress(bool isPressed) {
  if (!isEnabled()) return;
  if (isPressed) {
    SetState(State::Pressed, false);
  } else {
    SetState(UICamera::hoveredObject() == sceneObject() ? State::Hover : State::Normal, false);
  }
}

void UIButton::OnClick() {
  if (!isEnabled()) return;
  // Restored afterwards, so a click run from inside another button's callback leaves current()
  // right for the outer one.
  Ref<UIButton> previous = Shared().current;
  Shared().current = this;
  onClick.Execute();
  Shared().current = previous.get();
}

void UIButton::OnDragOver(SceneObject*) {
  // Only the pointer whose press began on this button may change its look; drags that started
  // elsewhere are ignored.
  if (isEnabled() && UICamera::currentTouch() && UICamera::currentTouch()->pressed.get() == sceneObject()) {
    SetState(State::Pressed, false);
  }
}

void UIButton::OnDragOut(SceneObject*) {
  if (isEnabled() && UICamera::currentTouch() && UICamera::currentTouch()->pressed.get() == sceneObject()) {
    SetState(State::Normal, false);
  }
}

bool UIButton::SetTemplateProperty(std::string_view name, const TemplateValue& v) {
  if (name == "hover") hover = v.AsColor(hover);
  else if (name == "pressed") pressed = v.AsColor(pressed);
  else if (name == "disabledColor") disabledColor = v.AsColor(disabledColor);
  else if (name == "defaultColor") set_defaultColor(v.AsColor(defaultColor_));
  else if (name == "duration") duration = v.AsFloat(duration);
  else if (name == "tweenTarget") set_tweenTarget(v.AsSceneObject());
  else if (name == "normalSprite") normalSprite = v.AsString();
  else if (name == "hoverSprite") hoverSprite = v.AsString();
  else if (name == "pressedSprite") pressedSprite = v.AsString();
  else if (name == "disabledSprite") disabledSprite = v.AsString();
  else return false;
  return true;
}

}  // namespace tessera::engine
