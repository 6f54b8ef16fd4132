/*
 * Turns pointer events into a stick offset and drives the look of the stick. TouchLocal converts
 * the screen pointer to camera-local units, and UpdateAxis makes it relative to the root, limits
 * it, moves the thumb and stores the axis. A drag start shows the root fully and begins holding; a
 * drag end starts the fade, which Update then runs alongside the per-frame OnHolding call.
 */
#include "ui/touch_joystick.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/ui/ui_camera.h"
#include "engine/ui/ui_sprite.h"
#include "engine/ui/ui_widget.h"

namespace tessera {

using engine::Vector2;
using engine::Vector3;

void TouchJoystick::Awake() {
  _root = sceneObject()->GetComponent<engine::UIWidget>();
  for (auto* s : {bg.get(), thumb.get()}) {
    if (s) s->transform().set_localPosition({});
  }
  ApplySize();
  if (auto* root = _root.get()) root->set_alpha(minAlpha);
}

void TouchJoystick::set_Radius(int radius) {
  _radius = radius;
  ApplySize();
}

void TouchJoystick::ApplySize() {
  if (auto* b = bg.get()) {
    b->SetDimensions(2 * _radius, 2 * _radius);
    // The thumb is 40% of the ring, cut to whole units: radius 100 gives a ring of 200 and a thumb
    // of 80. Without a ring the thumb keeps its size.
    if (auto* t = thumb.get()) t->SetDimensions(int(b->width() * 0.4f), int(b->height() * 0.4f));
  }
}

Vector2 TouchJoystick::TouchLocal() const {
  Vector2 screen;
  if (pointerPosition) {
    screen = pointerPosition();
  } else if (const auto* touch = engine::UICamera::currentTouch()) {
    screen = touch->pos;
  }
  engine::UICamera* camera = engine::UICamera::currentCamera();
  if (!camera) camera = engine::UICamera::eventHandler();
  // With no camera to convert through, the raw screen position is returned.
  if (!camera) return screen;
  const Vector3 world = camera->ScreenToWorldPoint(screen);
  const Vector3 local = camera->transform().InverseTransformPoint(world);
  return {local.x, local.y};
}

void TouchJoystick::UpdateAxis() {
  const Vector3 rootAt = transform().localPosition();
  const Vector2 touch = TouchLocal();
  Vector2 p{touch.x - rootAt.x, touch.y - rootAt.y};
  const float length = std::sqrt(p.x * p.x + p.y * p.y);
  // Scales the offset back onto the circle and keeps its direction: with radius 100, (300, 400)
  // has length 500 and becomes (60, 80).
  if (isLimitRange && length > float(_radius)) p = {p.x * float(_radius) / length, p.y * float(_radius) / length};
  if (auto* t = thumb.get()) t->transform().set_localPosition({p.x, p.y, 0});
  _lastJoystickAxis = _joystickAxis;
  _joystickAxis = p;
}

Vector3 TouchJoystick::Forward() const {
  Vector3 f{_joystickAxis.x - _checkJoystickAxis.x, 0, _joystickAxis.y - _checkJoystickAxis.y};
  const float length = std::sqrt(f.x * f.x + f.z * f.z);
  // Zero length gives the zero vector instead of a division by zero; a difference of (3, 4) gives
  // (0.6, 0, 0.8).
  return length > 0 ? Vector3{f.x / length, 0, f.z / length} : Vector3{};
}

void TouchJoystick::OnPress(bool pressed) {
  // Recorded before the disabled check, so IsPressed follows the pointer even while the stick is
  // disabled.
  isPressed_ = pressed;
  isHolding_ = false;
  if (_isDisable) return;
  const Vector2 at = TouchLocal();
  if (auto* t = thumb.get()) t->transform().set_localPosition({at.x, at.y, 0});
  _checkJoystickAxis = at;
}

void TouchJoystick::OnDragStart() {
  if (_isDisable) {
    isHolding_ = false;
    return;
  }
  // A fade still running would lower the alpha again in the next Update.
  _fadeLeft = 0;
  if (auto* root = _root.get()) root->set_alpha(1);
  UpdateAxis();
  isHolding_ = true;
  // Called last, so the listener already sees the new axis and IsHolding true.
  if (OnMoveStart) OnMoveStart();
}

void TouchJoystick::OnDrag(Vector2) {
  if (_isDisable) {
    isHolding_ = false;
    return;
  }
  UpdateAxis();
}

void TouchJoystick::OnDragEnd() {
  if (_isDisable) {
    isHolding_ = false;
    return;
  }
  UpdateAxis();
  if (minAlpha != 1) _fadeLeft = FADE_SECONDS;
  isHolding_ = false;
  if (OnMoveEnd) OnMoveEnd();
}

void TouchJoystick::Update() {
  if (_fadeLeft > 0) {
    _fadeLeft = std::max(0.0f, _fadeLeft - engine::Engine::Current().time().unscaledDeltaTime());
    // Linear from 1 down to minAlpha: with minAlpha 0.3 and 0.25 of 0.5 seconds left, alpha is
    // 0.65. The clamp to zero above makes the last step land on minAlpha.
    if (auto* root = _root.get()) root->set_alpha(minAlpha + (1 - minAlpha) * (_fadeLeft / FADE_SECONDS));
  }
  // Runs each frame of a drag, even when the finger rests and no OnDrag arrives.
  if (!_isDisable && isHolding_ && isPressed_ && OnHolding) OnHolding();
}

// Pausing and resuming both end the hold; OnDrag does not restore it, so OnHolding stays silent
// until the next drag start.
void TouchJoystick::OnApplicationPause(bool) { isHolding_ = false; }

}  // namespace tessera
