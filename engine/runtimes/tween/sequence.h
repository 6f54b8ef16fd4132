#pragma once
// Sequence: a tween made of other tweens and callbacks placed on one
// timeline. Append puts a tween at the end of the timeline, Join at the
// start of the previously placed one, Insert at a given time; a child's own
// delay and loops (forever counts as once) are part of its place. Callbacks
// fire when the timeline passes their time going forward. A sequence loops,
// eases (linear by default), pauses and is killed like any tween; killing it
// kills its children.
//
// A tween can be placed only before it has begun and only in one sequence;
// a refused placement is logged as a warning. Once placed, the sequence owns
// and drives it (the manager no longer does).

#include <memory>
#include <vector>

#include "engine/runtimes/tween/tween.h"

namespace tessera::engine::tween {

class Sequence : public Tween {
 public:
  struct PassKey {
   private:
    friend class Sequence;
    PassKey() = default;
  };
  explicit Sequence(PassKey);

  // An empty playing sequence, held by the TweenManager.
  static std::shared_ptr<Sequence> Create();

  Sequence& Append(const std::shared_ptr<Tween>& tween);
  Sequence& Join(const std::shared_ptr<Tween>& tween);
  Sequence& Insert(float atSeconds, const std::shared_ptr<Tween>& tween);
  Sequence& AppendInterval(float seconds);
  Sequence& AppendCallback(Callback callback);
  Sequence& InsertCallback(float atSeconds, Callback callback);

  size_t childCount() const { return children_.size(); }

 protected:
  float LoopDuration() const override { return duration_; }
  void ApplyAt(double fraction, int loopIndex, bool reversed) override;
  void Rewind() override;
  void OnKilled(bool discard) override;

 private:
  struct Child {
    double start;
    std::shared_ptr<Tween> tween;
  };
  struct Cue {
    double at;
    Callback callback;
  };
  bool Accept(const std::shared_ptr<Tween>& tween);
  void Place(double at, const std::shared_ptr<Tween>& tween);
  void MoveTo(double local);
  static double Span(const Tween& tween);

  std::vector<Child> children_;  // by start time, then placement order
  std::vector<Cue> cues_;        // likewise
  double duration_ = 0;
  double lastStart_ = 0;
  double lastLocal_ = -1;
  int lastLoop_ = -1;
  bool lastReversed_ = false;
};

}  // namespace tessera::engine::tween
