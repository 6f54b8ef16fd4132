#pragma once
// Ready-made tweens of transforms, materials and plain values. Each starts
// playing at once, is held by the TweenManager and targets the object it
// changes (so TweenManager::Kill(object) stops it and destroying the object
// kills it). Durations are seconds of scaled time unless SetUpdate(true).
//
//   Move(t, {1, 2, 0}, 0.5f)->SetEase(Ease::InOutSine).OnComplete([] { ... });
//   Fade(*material, 0.0f, 1.0f, "_ColorAlpha")->SetUpdate(true);
//   Float(*material, "_Alpha", 1.0f, 0.3f)->SetEase(Ease::Linear);

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/math/vector.h"
#include "engine/runtimes/tween/tweener.h"

namespace tessera::engine {
class Transform;
class Material;
}  // namespace tessera::engine

namespace tessera::engine::tween {

// Transforms: world or local position, local scale, world or local Euler
// angles in degrees (each angle the short way round).
std::shared_ptr<Tweener> Move(Transform& transform, Vector3 to, float duration);
std::shared_ptr<Tweener> LocalMove(Transform& transform, Vector3 to, float duration);
std::shared_ptr<Tweener> Scale(Transform& transform, Vector3 to, float duration);
std::shared_ptr<Tweener> Scale(Transform& transform, float to, float duration);
std::shared_ptr<Tweener> Rotate(Transform& transform, Vector3 toEulerDegrees, float duration);
std::shared_ptr<Tweener> LocalRotate(Transform& transform, Vector3 toEulerDegrees, float duration);

// Materials (Tint: a colour property), the alpha of a colour property, a float
// property, a vector property.
std::shared_ptr<Tweener> Tint(Material& material, engine::Color to, float duration, std::string_view property = "_Color");
std::shared_ptr<Tweener> Fade(Material& material, float alpha, float duration, std::string_view property = "_Color");
std::shared_ptr<Tweener> Float(Material& material, std::string_view property, float to, float duration);
std::shared_ptr<Tweener> Vector(Material& material, std::string_view property, Vector4 to, float duration);

// Any value through a getter and a setter (no target unless SetTarget).
template <class T>
std::shared_ptr<Tweener> To(std::function<T()> getter, std::function<void(T)> setter, T to, float duration) {
  return Tweener::Create([getter = std::move(getter)]() -> TweenValue { return getter(); },
                         [setter = std::move(setter)](const TweenValue& v) { setter(std::get<T>(v)); }, to, duration);
}

// A value from `from` to `to` handed to `onValue` every frame.
std::shared_ptr<Tweener> Value(float from, float to, float duration, std::function<void(float)> onValue);

}  // namespace tessera::engine::tween
