/*
 * Turns a getter, a setter and an end value into interpolated writes. Create takes a tweener from
 * the manager and Setup fills it; Startup later reads the start value and fixes the change, and
 * ApplyAt writes start plus a multiple of that change. Since each write is computed from the
 * stored start, rounding errors do not build up from frame to frame.
 */
#include "engine/runtimes/tween/tweener.h"

#include <cmath>

#include "engine/runtimes/tween/tween_manager.h"
#include "engine/runtimes/tween/tween_settings.h"

namespace tessera::engine::tween {
namespace {

// Component-wise arithmetic on the value kinds.
float Add(float a, float b, float k) { return a + b * k; }
Vector2 Add(Vector2 a, Vector2 b, float k) { return {a.x + b.x * k, a.y + b.y * k}; }
Vector3 Add(Vector3 a, Vector3 b, float k) { return {a.x + b.x * k, a.y + b.y * k, a.z + b.z * k}; }
Vector4 Add(Vector4 a, Vector4 b, float k) { return {a.x + b.x * k, a.y + b.y * k, a.z + b.z * k, a.w + b.w * k}; }
Color Add(Color a, Color b, float k) { return {a.r + b.r * k, a.g + b.g * k, a.b + b.b * k, a.a + b.a * k}; }

// The change from `a` to `b`: b - a.
template <class T>
T Change(const T& a, const T& b) {
  return Add(b, a, -1.0f);
}

float ShortAngle(float from, float to) {
  // The result lies in (-180, 180]. From 350 to 10, fmod gives -340 and adding 360 makes +20; from
  // 180 to 0, -180 becomes +180, so half turns go the positive way.
  float d = std::fmod(to - from, 360.0f);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

}  // namespace

std::shared_ptr<Tweener> Tweener::Create(Getter getter, Setter setter, TweenValue end, float duration) {
  auto tweener = TweenManager::Instance().NewTweener();
  tweener->Setup(std::move(getter), std::move(setter), std::move(end), duration);
  return tweener;
}

void Tweener::Setup(Getter getter, Setter setter, TweenValue end, float duration) {
  getter_ = std::move(getter);
  setter_ = std::move(setter);
  end_ = std::move(end);
  // Written as !(duration >= 0) so that NaN is caught too; isfinite then rejects infinity.
  if (!(duration >= 0) || !std::isfinite(duration)) {
    TweenLog(TweenLogLevel::Warnings, "tween duration must be finite and not negative; 0 used");
    duration = 0;
  }
  duration_ = duration;
}

void Tweener::Reset() {
  ResetTween();
  // Dropping the functions also releases whatever they captured, so a pooled tweener keeps none of
  // it alive.
  getter_ = nullptr;
  setter_ = nullptr;
  start_ = end_ = change_ = TweenValue{};
  duration_ = 0;
  relative_ = angles_ = typeMismatch_ = false;
}

Tweener& Tweener::SetRelative(bool relative) {
  relative_ = relative;
  return *this;
}

Tweener& Tweener::SetAngles(bool angles) {
  angles_ = angles;
  return *this;
}

void Tweener::Startup() {
  start_ = getter_ ? getter_() : end_;
  // Checked before the visit below, where std::get<T> would throw on a different alternative.
  if (start_.index() != end_.index()) {
    typeMismatch_ = true;
    TweenLog(TweenLogLevel::ErrorsOnly, "tween value has another type than its end value; the tween is killed");
    Kill();
    return;
  }
  std::visit(
      [this](const auto& start) {
        using T = std::decay_t<decltype(start)>;
        const T& end = std::get<T>(end_);
        if (relative_) {
          // `end` refers to end_ itself, so the offset must be saved before end_ is overwritten.
          // With start 2 and end 3, change_ becomes 3 and end_ becomes 5.
          change_ = end;
          end_ = Add(start, end, 1.0f);
        } else {
          change_ = Change(start, end);
        }
        if constexpr (std::is_same_v<T, Vector3>) {
          if (angles_) {
            // This applies to relative tweens as well: an offset of 270 degrees plays as -90.
            change_ = Vector3{ShortAngle(start.x, std::get<Vector3>(end_).x), ShortAngle(start.y, std::get<Vector3>(end_).y),
                              ShortAngle(start.z, std::get<Vector3>(end_).z)};
          }
        }
      },
      start_);
}

void Tweener::ApplyAt(double fraction, int loopIndex, bool /*reversed*/) {
  if (typeMismatch_ || !setter_ || start_.index() != change_.index()) return;
  if (TargetLost()) return;  // a sequence child whose target went away
  // Incremental loops continue from where the last one ended: with start 0, change 10, loopIndex 2
  // and fraction 0.5, k is 2.5 and 25 is written.
  const float k = static_cast<float>(loopType() == LoopType::Incremental ? loopIndex + fraction : fraction);
  std::visit(
      [&](const auto& start) {
        using T = std::decay_t<decltype(start)>;
        setter_(Add(start, std::get<T>(change_), k));
      },
      start_);
}

}  // namespace tessera::engine::tween
