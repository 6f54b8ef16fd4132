/*
 * Builds tweeners that read and write one property of a transform or material, or that feed a
 * plain float to a callback. Each object shortcut gives Bound a getter and a setter; Bound wraps
 * them around a weak reference and passes them to Tweener::Create. The getter supplies the start
 * value when the tween begins and the setter receives each computed value, both in the variant
 * type fixed by `to`.
 */
#include "engine/runtimes/tween/tween_shortcuts.h"

#include "engine/render/material.h"
#include "engine/scene/transform.h"

namespace tessera::engine::tween {
namespace {

// A tween of one value of `object`, reached through a weak reference so a
// destroyed object is never touched.
template <class Obj, class T, class Get, class Set>
std::shared_ptr<Tweener> Bound(Obj& object, T to, float duration, Get get, Set set) {
  // The object must already be owned by a shared_ptr, or shared_from_this throws. The lambdas hold
  // only the weak pointer, so a playing tween does not extend the object's life.
  std::weak_ptr<Obj> weak = std::static_pointer_cast<Obj>(object.shared_from_this());
  auto tweener = Tweener::Create(
      [weak, get, to]() -> TweenValue {
        // Once the object is freed the getter answers `to`, which has the variant type of the end
        // value, so Startup finds no type mismatch.
        auto strong = weak.lock();
        return strong ? TweenValue(get(*strong)) : TweenValue(to);
      },
      [weak, set](const TweenValue& v) {
        // lock() alone is not enough: a destroyed component stays allocated until the end of the
        // frame, so the destroyed mark is tested as well.
        if (auto strong = weak.lock(); strong && !strong->IsDestroyed()) set(*strong, std::get<T>(v));
      },
      to, duration);
  tweener->SetTarget(&object);
  return tweener;
}

}  // namespace

std::shared_ptr<Tweener> Move(Transform& transform, Vector3 to, float duration) {
  return Bound(transform, to, duration, [](Transform& t) { return t.position(); },
               [](Transform& t, Vector3 v) { t.set_position(v); });
}

std::shared_ptr<Tweener> LocalMove(Transform& transform, Vector3 to, float duration) {
  return Bound(transform, to, duration, [](Transform& t) { return t.localPosition(); },
               [](Transform& t, Vector3 v) { t.set_localPosition(v); });
}

std::shared_ptr<Tweener> Scale(Transform& transform, Vector3 to, float duration) {
  return Bound(transform, to, duration, [](Transform& t) { return t.localScale(); },
               [](Transform& t, Vector3 v) { t.set_localScale(v); });
}

std::shared_ptr<Tweener> Scale(Transform& transform, float to, float duration) {
  return Scale(transform, Vector3{to, to, to}, duration);
}

std::shared_ptr<Tweener> Rotate(Transform& transform, Vector3 toEulerDegrees, float duration) {
  auto tweener = Bound(transform, toEulerDegrees, duration, [](Transform& t) { return t.eulerAngles(); },
                       [](Transform& t, Vector3 v) { t.set_eulerAngles(v); });
  // Must be set before the tween begins, because Startup is where the flag turns the plain
  // difference into the short way round.
  tweener->SetAngles();
  return tweener;
}

std::shared_ptr<Tweener> LocalRotate(Transform& transform, Vector3 toEulerDegrees, float duration) {
  auto tweener = Bound(transform, toEulerDegrees, duration, [](Transform& t) { return t.localEulerAngles(); },
                       [](Transform& t, Vector3 v) { t.set_localEulerAngles(v); });
  tweener->SetAngles();
  return tweener;
}

std::shared_ptr<Tweener> Tint(Material& material, engine::Color to, float duration, std::string_view property) {
  // Each lambda owns a copy of the name, because `property` is a view whose characters may be gone
  // by the time the tween plays.
  return Bound(material, to, duration, [name = std::string(property)](Material& m) { return m.GetColor(name); },
               [name = std::string(property)](Material& m, engine::Color c) { m.SetColor(name, c); });
}

std::shared_ptr<Tweener> Fade(Material& material, float alpha, float duration, std::string_view property) {
  return Bound(material, alpha, duration, [name = std::string(property)](Material& m) { return m.GetColor(name).a; },
               [name = std::string(property)](Material& m, float a) {
                 // The colour is read again on each write, so red, green and blue values changed
                 // by other code during the fade are kept.
                 engine::Color c = m.GetColor(name);
                 c.a = a;
                 m.SetColor(name, c);
               });
}

std::shared_ptr<Tweener> Float(Material& material, std::string_view property, float to, float duration) {
  return Bound(material, to, duration, [name = std::string(property)](Material& m) { return m.GetFloat(name); },
               [name = std::string(property)](Material& m, float v) { m.SetFloat(name, v); });
}

std::shared_ptr<Tweener> Vector(Material& material, std::string_view property, Vector4 to, float duration) {
  return Bound(material, to, duration, [name = std::string(property)](Material& m) { return m.GetVector(name); },
               [name = std::string(property)](Material& m, Vector4 v) { m.SetVector(name, v); });
}

std::shared_ptr<Tweener> Value(float from, float to, float duration, std::function<void(float)> onValue) {
  // No target is set here, so Kill(object) finds this tween only if the caller adds one with
  // SetTarget.
  return Tweener::Create([from]() -> TweenValue { return from; },
                         [onValue = std::move(onValue)](const TweenValue& v) {
                           if (onValue) onValue(std::get<float>(v));
                         },
                         to, duration);
}

}  // namespace tessera::engine::tween
