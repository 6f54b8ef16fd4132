/*
 * Turns elapsed seconds into a position, the position into a loop index and a fraction of that
 * loop, and the eased fraction into a call to the virtual ApplyAt. Time arrives through Advance
 * for a free tween or through SeekInSequence for a child of a sequence, and both end in
 * GotoPosition, which also fires the callbacks for what was crossed. Begin has to run before the
 * first GotoPosition so that Startup comes before ApplyAt. A callback may kill the tween, so
 * killed_ is tested again after steps that can fire one.
 */
#include "engine/runtimes/tween/tween.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "engine/runtimes/tween/tween_settings.h"

namespace tessera::engine::tween {
namespace {

// Step-complete callbacks fired for one frame at most (a huge frame time on
// a very short loop must not stall the frame).
constexpr int kMaxStepCallbacksPerFrame = 100;

}  // namespace

Tween::Tween() : ease_(ActiveTweenSettings().defaultEase) {}

Tween& Tween::SetDelay(float seconds) {
  // The negated comparison also catches NaN, which fails every ordering test. -2, NaN and infinity
  // all end up as 0.
  if (!(seconds >= 0) || !std::isfinite(seconds)) {
    if (seconds != 0) TweenLog(TweenLogLevel::Warnings, "tween delay must be finite and not negative; 0 used");
    seconds = 0;
  }
  delay_ = seconds;
  return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
  // -5 becomes 1, while 0 is stored as it is and counted as one loop by LoopCount.
  if (loops < INFINITE_LOOPS) loops = 1;
  if (parent_ && loops == INFINITE_LOOPS) {
    TweenLog(TweenLogLevel::Warnings, "a tween inside a sequence cannot loop forever; it plays once");
    loops = 1;
  }
  loops_ = loops;
  loopType_ = type;
  return *this;
}

Tween& Tween::SetEase(Ease ease) {
  ease_ = ease;
  // Eased prefers curve_ whenever it is set, so an old curve would hide the ease chosen here.
  curve_ = nullptr;
  return *this;
}

Tween& Tween::SetEase(std::function<float(float)> curve) {
  curve_ = std::move(curve);
  return *this;
}

Tween& Tween::SetUpdate(bool independentUpdate) {
  independentUpdate_ = independentUpdate;
  return *this;
}

Tween& Tween::SetAutoKill(bool autoKill) {
  autoKill_ = autoKill;
  return *this;
}

Tween& Tween::SetTarget(const Object* target) {
  // hasTarget_ tells a tween that never had a target from one whose target is gone; the weak
  // pointer alone is empty in both cases.
  hasTarget_ = target != nullptr;
  targetKey_ = target;
  target_ = target ? target->weak_from_this() : std::weak_ptr<const Object>();
  return *this;
}

Tween& Tween::OnStart(Callback callback) {
  onStart_ = std::move(callback);
  return *this;
}
Tween& Tween::OnUpdate(Callback callback) {
  onUpdate_ = std::move(callback);
  return *this;
}
Tween& Tween::OnStepComplete(Callback callback) {
  onStepComplete_ = std::move(callback);
  return *this;
}
Tween& Tween::OnComplete(Callback callback) {
  onComplete_ = std::move(callback);
  return *this;
}
Tween& Tween::OnKill(Callback callback) {
  onKill_ = std::move(callback);
  return *this;
}

const Object* Tween::target() const {
  if (!hasTarget_) return nullptr;
  auto strong = target_.lock();
  return strong && !strong->IsDestroyed() ? targetKey_ : nullptr;
}

bool Tween::TargetLost() const { return hasTarget_ && target() == nullptr; }

float Tween::Duration(bool includeLoops) const {
  float d = std::max(0.0f, LoopDuration());
  if (!includeLoops) return d;
  // Three loops of 2 seconds give 6, or 2 without loops.
  return Infinite() ? -1.0f : d * static_cast<float>(LoopCount());
}

void Tween::Fire(Callback callback) {
  // Taken by value: the callback may kill its tween, which releases the member.
  if (!callback) return;
  try {
    callback();
  } catch (const std::exception& e) {
    TweenLog(TweenLogLevel::ErrorsOnly, std::string("tween callback failed: ") + e.what());
  } catch (...) {
    TweenLog(TweenLogLevel::ErrorsOnly, "tween callback failed");
  }
}

void Tween::Kill(bool complete) {
  if (killed_) return;
  if (complete && !completed_) {
    // Auto-kill is held off so that Complete leaves the tween alive and the code below does the
    // killing, once, with the setting restored.
    bool autoKill = autoKill_;
    autoKill_ = false;
    Complete();
    autoKill_ = autoKill;
    if (killed_) return;  // a completion callback killed it
  }
  // Set before anything fires, so a Kill from inside the OnKill callback returns at once. The
  // callbacks are released last because onKill_ is still needed.
  killed_ = true;
  OnKilled(false);
  Fire(onKill_);
  ReleaseCallbacks();
  TweenLog(TweenLogLevel::Verbose, "tween killed");
}

void Tween::Discard() {
  // Releasing first leaves nothing to fire, and it also happens for a tween that was already
  // killed.
  ReleaseCallbacks();
  if (killed_) return;
  killed_ = true;
  OnKilled(true);
}

void Tween::ReleaseCallbacks() {
  onStart_ = onUpdate_ = onStepComplete_ = onComplete_ = onKill_ = nullptr;
  curve_ = nullptr;
}

void Tween::Complete() {
  if (killed_ || completed_) return;
  if (!started_) {
    // Counts the delay as spent, so a later Advance does not wait for it again.
    delayElapsed_ = delay_;
    Begin();
    if (killed_) return;
  }
  const double d = std::max(0.0f, LoopDuration());
  if (!Infinite()) {
    GotoPosition(d * LoopCount());
    return;
  }
  // Stops just short of the loop's end, because the exact end would count as the start of the next
  // loop. With 2-second loops and 3 completed, the position is 8 - 1e-9, which still falls in loop
  // index 3 at a fraction of almost 1. An endless tween of positive length is not completed by
  // GotoPosition, so that is done below.
  GotoPosition(d * (completedLoops_ + 1) - (d > 0 ? 1e-9 : 0));
  if (killed_) return;
  completed_ = true;
  Fire(onComplete_);
  if (autoKill_ && !parent_ && !killed_) Kill();
}

void Tween::Restart() {
  if (killed_) return;
  delayElapsed_ = 0;
  completedLoops_ = 0;
  completed_ = false;
  playing_ = true;
  // started_ stays true, so Startup and OnStart do not run a second time. A tween that has not
  // begun has nothing to rewind.
  if (started_) {
    position_ = 0;
    Rewind();
  }
}

void Tween::Rewind() {
  position_ = 0;
  ApplyAt(Eased(0), 0, false);
}

double Tween::Eased(double fraction) const {
  // Linear stays in double precision: a sequence maps it back to seconds.
  if (curve_) return curve_(static_cast<float>(fraction));
  return ease_ == Ease::Linear ? fraction : Evaluate(ease_, static_cast<float>(fraction));
}

void Tween::Begin() {
  // Set first, so that a Complete called from OnStart does not begin the tween again.
  started_ = true;
  Startup();
  Fire(onStart_);
}

void Tween::LoseTarget() {
  if (!ActiveTweenSettings().safeMode) TweenLog(TweenLogLevel::ErrorsOnly, "tween target was destroyed; the tween is killed");
  Kill();
}

void Tween::Advance(double seconds) {
  if (killed_ || !playing_ || completed_) return;
  if (TargetLost()) {
    LoseTarget();
    return;
  }
  // Negative and NaN frame times count as 0.
  if (!(seconds > 0)) seconds = 0;
  if (delayElapsed_ < delay_) {
    delayElapsed_ += seconds;
    if (delayElapsed_ < delay_) return;
    // Time left over from the delay goes into playing: with a delay of 1, 0.9 already waited and a
    // frame of 0.25, the tween starts 0.15 seconds in.
    seconds = delayElapsed_ - delay_;
    delayElapsed_ = delay_;
  }
  if (!started_) {
    Begin();
    if (killed_) return;
  }
  GotoPosition(position_ + seconds);
}

void Tween::GotoPosition(double position) {
  const double d = LoopDuration();
  const bool wasComplete = completed_;
  const int previousLoops = completedLoops_;
  int loopIndex = 0;
  double fraction = 0;
  if (!(d > 0)) {
    // Nothing to play: every loop ends at once.
    position_ = 0;
    completedLoops_ = LoopCount();
    loopIndex = completedLoops_ - 1;
    fraction = 1;
    completed_ = true;
  } else {
    const double full = Infinite() ? std::numeric_limits<double>::infinity() : d * LoopCount();
    position_ = std::clamp(position, 0.0, full);
    // The end is shown as the last loop at fraction 1. Dividing would give one loop too many at
    // fraction 0: position 6 of three 2-second loops is index 2, not 3.
    if (position_ >= full) {
      completedLoops_ = LoopCount();
      loopIndex = completedLoops_ - 1;
      fraction = 1;
      completed_ = true;
    } else {
      // Position 5 with 2-second loops gives 2 completed loops and a fraction of 0.5. The cap
      // keeps the cast within int on a very long run.
      completedLoops_ = static_cast<int>(std::min(std::floor(position_ / d), double(INT_MAX - 1)));
      loopIndex = completedLoops_;
      fraction = std::clamp((position_ - loopIndex * d) / d, 0.0, 1.0);
      completed_ = false;
    }
  }
  // Odd loops of a yoyo run backwards: a quarter of the way into loop 1 is eased from 0.75.
  const bool reversed = loopType_ == LoopType::Yoyo && loopIndex % 2 == 1;
  ApplyAt(Eased(reversed ? 1 - fraction : fraction), loopIndex, reversed);
  if (killed_) return;
  Fire(onUpdate_);
  // Negative after a move backwards, in which case no step callback fires.
  int crossed = std::min(completedLoops_ - previousLoops, kMaxStepCallbacksPerFrame);
  for (int i = 0; i < crossed && !killed_; ++i) Fire(onStepComplete_);
  if (killed_) return;
  // Fires on the change to complete, not on each later visit to the end. A child is not
  // auto-killed, so its sequence can still move it back.
  if (completed_ && !wasComplete) {
    Fire(onComplete_);
    if (autoKill_ && !parent_ && !killed_) Kill();
  }
}

void Tween::SeekInSequence(double position) {
  if (killed_) return;
  if (position < 0) {
    // Before its place in the sequence: back to where it began.
    if (started_ && (position_ > 0 || completed_)) {
      completedLoops_ = 0;
      completed_ = false;
      Rewind();
      lastSeek_ = 0;
    }
    return;
  }
  if (!started_) {
    Begin();
    if (killed_) return;
  }
  const double full = std::max(0.0f, LoopDuration()) * LoopCount();
  const double to = std::min(position, full);
  // A child past its end is asked for the same clamped position again and again; skipping it keeps
  // OnUpdate from firing each time. lastSeek_ starts at -1, so a first seek to 0 still goes
  // through.
  if (to == lastSeek_) return;
  lastSeek_ = to;
  GotoPosition(to);
}

void Tween::ResetTween() {
  delay_ = 0;
  loops_ = 1;
  loopType_ = LoopType::Restart;
  ease_ = ActiveTweenSettings().defaultEase;
  independentUpdate_ = false;
  autoKill_ = true;
  SetTarget(nullptr);
  ReleaseCallbacks();
  delayElapsed_ = 0;
  position_ = 0;
  lastSeek_ = -1;
  completedLoops_ = 0;
  started_ = completed_ = killed_ = false;
  playing_ = true;
  parent_ = nullptr;
}

}  // namespace tessera::engine::tween
