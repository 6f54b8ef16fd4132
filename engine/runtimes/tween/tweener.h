#pragma once
// Tweener: a tween of one value — a float, a 2-, 3- or 4-component vector or
// a colour — read through a getter when the tween begins and written through
// a setter every frame it plays, from that start value to an end value.
// Shortcuts for transforms and materials are in tween_shortcuts.h.

#include <functional>
#include <memory>
#include <variant>

#include "engine/math/vector.h"
#include "engine/runtimes/tween/tween.h"

namespace tessera::engine::tween {

using TweenValue = std::variant<float, Vector2, Vector3, Vector4, Color>;

class Tweener : public Tween {
 public:
  using Getter = std::function<TweenValue()>;
  using Setter = std::function<void(const TweenValue&)>;

  struct PassKey {
   private:
    friend class TweenManager;
    PassKey() = default;
  };
  explicit Tweener(PassKey) {}

  // A playing tween from the getter's value to `end` over `duration`
  // seconds (negative reads as 0), held by the TweenManager. The getter's
  // values must have the type of `end`; a mismatch is logged and kills the
  // tween when it begins.
  static std::shared_ptr<Tweener> Create(Getter getter, Setter setter, TweenValue end, float duration);

  // The end value is the start value plus `end`.
  Tweener& SetRelative(bool relative = true);
  // Vector3 values are Euler angles in degrees: each goes the short way
  // round (350 to 10 moves by +20).
  Tweener& SetAngles(bool angles = true);

  const TweenValue& startValue() const { return start_; }
  const TweenValue& endValue() const { return end_; }

 protected:
  float LoopDuration() const override { return duration_; }
  void Startup() override;
  void ApplyAt(double fraction, int loopIndex, bool reversed) override;

 private:
  friend class TweenManager;
  void Setup(Getter getter, Setter setter, TweenValue end, float duration);
  void Reset();

  Getter getter_;
  Setter setter_;
  TweenValue start_, end_, change_;
  float duration_ = 0;
  bool relative_ = false;
  bool angles_ = false;
  bool typeMismatch_ = false;
};

}  // namespace tessera::engine::tween
