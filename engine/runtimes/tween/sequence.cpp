/*
 * Builds a timeline of child tweens and timed callbacks and plays it by seeking. Placement calls
 * pass through Accept and Place, which keep the children sorted by start and duration_ at the
 * furthest end. During playback ApplyAt handles changes of loop and MoveTo seeks the children and
 * fires the cues that were passed. lastLocal_, lastLoop_ and lastReversed_ remember the previous
 * frame, and everything must be placed before the sequence begins.
 */
#include "engine/runtimes/tween/sequence.h"

#include <algorithm>
#include <cmath>

#include "engine/runtimes/tween/tween_manager.h"
#include "engine/runtimes/tween/tween_settings.h"

namespace tessera::engine::tween {
namespace {

// Negative, infinite and NaN times all become 0.
double NonNegative(float seconds) { return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0; }

}  // namespace

Sequence::Sequence(PassKey) { SetEase(Ease::Linear); }

std::shared_ptr<Sequence> Sequence::Create() {
  auto sequence = std::make_shared<Sequence>(PassKey{});
  TweenManager::Instance().Add(sequence);
  return sequence;
}

// Time a child takes up on the timeline: a delay of 0.25 and three loops of 0.5 s give 1.75.
// Accept has already turned endless loops into one, so the result is finite.
double Sequence::Span(const Tween& tween) {
  return tween.delay() + double(std::max(0.0f, tween.LoopDuration())) * tween.LoopCount();
}

// The null test comes first because the later ones dereference the tween.
bool Sequence::Accept(const std::shared_ptr<Tween>& tween) {
  const char* refusal = nullptr;
  if (!tween || !tween->IsActive()) refusal = "a killed or missing tween cannot join a sequence";
  else if (tween.get() == this) refusal = "a sequence cannot contain itself";
  else if (tween->parent_) refusal = "a tween can be in one sequence only";
  else if (tween->IsStarted()) refusal = "a tween that has begun cannot join a sequence";
  else if (IsStarted()) refusal = "a sequence that has begun takes no more tweens";
  if (refusal) {
    TweenLog(TweenLogLevel::Warnings, refusal);
    return false;
  }
  if (tween->loops_ == INFINITE_LOOPS) {
    TweenLog(TweenLogLevel::Warnings, "a tween inside a sequence cannot loop forever; it plays once");
    tween->loops_ = 1;
  }
  return true;
}

void Sequence::Place(double at, const std::shared_ptr<Tween>& tween) {
  tween->parent_ = this;
  // upper_bound puts a tween after those with the same start, which keeps placement order among
  // equals.
  auto pos = std::upper_bound(children_.begin(), children_.end(), at,
                              [](double t, const Child& c) { return t < c.start; });
  children_.insert(pos, Child{at, tween});
  // Join reads this. Intervals and callbacks leave it alone, so a Join after them still lines up
  // with the last placed tween.
  lastStart_ = at;
  duration_ = std::max(duration_, at + Span(*tween));
}

Sequence& Sequence::Append(const std::shared_ptr<Tween>& tween) {
  if (Accept(tween)) Place(duration_, tween);
  return *this;
}

Sequence& Sequence::Join(const std::shared_ptr<Tween>& tween) {
  if (Accept(tween)) Place(lastStart_, tween);
  return *this;
}

Sequence& Sequence::Insert(float atSeconds, const std::shared_ptr<Tween>& tween) {
  if (Accept(tween)) Place(NonNegative(atSeconds), tween);
  return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
  if (!IsStarted()) duration_ += NonNegative(seconds);
  return *this;
}

Sequence& Sequence::AppendCallback(Callback callback) { return InsertCallback(float(duration_), std::move(callback)); }

Sequence& Sequence::InsertCallback(float atSeconds, Callback callback) {
  if (IsStarted()) {
    TweenLog(TweenLogLevel::Warnings, "a sequence that has begun takes no more callbacks");
    return *this;
  }
  double at = NonNegative(atSeconds);
  auto pos = std::upper_bound(cues_.begin(), cues_.end(), at, [](double t, const Cue& c) { return t < c.at; });
  cues_.insert(pos, Cue{at, std::move(callback)});
  // A cue beyond the end stretches the timeline, otherwise playback would never reach it.
  duration_ = std::max(duration_, at);
  return *this;
}

// With two restarting loops of 0.5 s, the frame at 0.5 s arrives as loop 1, fraction 0: loop 0 is
// first moved to 0.5 so its last cues fire, then the children are rewound and the new loop starts
// at 0.
void Sequence::ApplyAt(double fraction, int loopIndex, bool reversed) {
  if (loopIndex != lastLoop_) {
    // Finish the loop that just ended before the next one shows.
    if (lastLoop_ >= 0) MoveTo(lastReversed_ ? 0 : duration_);
    if (!reversed) {
      // After a reversed loop the children already stand at the start, so only lastLocal_ is
      // reset, letting cues at 0 fire again.
      if (lastLoop_ >= 0 && !lastReversed_) Rewind();
      lastLocal_ = -1;
    }
    lastLoop_ = loopIndex;
    lastReversed_ = reversed;
  }
  MoveTo(fraction * duration_);
}

// Children are moved before cues fire, so a callback sees this frame's values. Going forward,
// later children are applied last; going backward the order flips, so the earliest has the final
// say over a shared target. Backward moves fire no cues.
void Sequence::MoveTo(double local) {
  const bool forward = local >= lastLocal_;
  auto seek = [local](Child& c) { c.tween->SeekInSequence(local - c.start - c.tween->delay()); };
  if (forward) {
    std::for_each(children_.begin(), children_.end(), seek);
    // Cues in (lastLocal_, local]; a cue at 0 fires on the first frame of a loop.
    const double from = lastLocal_;
    lastLocal_ = local;
    // A callback may kill the sequence, and OnKilled empties cues_, so both conditions are checked
    // again before each cue.
    for (size_t i = 0; i < cues_.size() && !killed_; ++i) {
      if (cues_[i].at > from && cues_[i].at <= local) Fire(cues_[i].callback);
    }
  } else {
    std::for_each(children_.rbegin(), children_.rend(), seek);
    lastLocal_ = local;
  }
}

// Cue times are at least 0, so -1 lies before all of them.
void Sequence::Rewind() {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) it->tween->SeekInSequence(-1);
  lastLocal_ = -1;
  lastLoop_ = -1;
  lastReversed_ = false;
}

void Sequence::OnKilled(bool discard) {
  // Moved out first, so a child's kill callback that reaches back into this sequence finds no
  // children left to kill.
  auto children = std::move(children_);
  for (auto& c : children) discard ? c.tween->Discard() : c.tween->Kill();
  cues_.clear();
}

}  // namespace tessera::engine::tween
