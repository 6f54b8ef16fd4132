#pragma once
// Tween: something that changes over time, driven once per frame by the
// TweenManager. A tween waits its delay, then plays one loop of Duration()
// seconds as many times as its loop count (-1: forever), restarting, going
// back and forth (Yoyo) or adding each loop's change to the next
// (Incremental). Time is the engine's scaled frame time, or the real frame
// time with SetUpdate(true).
//
// Callbacks, in the order they fire within a frame: OnStart (first frame
// after the delay), OnUpdate (every frame it moves), OnStepComplete (each
// loop finished), OnComplete (all loops finished), OnKill (the tween is
// removed). A completed tween is killed unless SetAutoKill(false). An
// exception escaping a callback is logged as an error; the tween goes on.
// Killing releases every callback.
//
// Ownership: the manager holds a tween while it is active (a sequence holds
// its children); callers may keep the shared_ptr and the setters return the
// tween for chaining. A tween with a target (SetTarget) is killed when that
// object is destroyed, and TweenManager::Kill(target) kills it.
// Main thread only.

#include <functional>
#include <memory>

#include "engine/core/object.h"
#include "engine/runtimes/tween/ease.h"

namespace tessera::engine::tween {

enum class LoopType : int { Restart = 0, Yoyo = 1, Incremental = 2 };

class Sequence;

class Tween : public std::enable_shared_from_this<Tween> {
 public:
  using Callback = std::function<void()>;
  static constexpr int INFINITE_LOOPS = -1;

  virtual ~Tween() = default;
  Tween(const Tween&) = delete;
  Tween& operator=(const Tween&) = delete;

  // Seconds to wait before the first loop (once, not per loop). Negative reads as 0.
  Tween& SetDelay(float seconds);
  // Number of loops: -1 forever; 0 and 1 both play once.
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
  Tween& SetEase(Ease ease);
  // A custom curve from elapsed fraction to eased fraction (replaces the ease).
  Tween& SetEase(std::function<float(float)> curve);
  // true: real (unscaled) time, unaffected by the engine's time scale.
  Tween& SetUpdate(bool independentUpdate);
  Tween& SetAutoKill(bool autoKill);
  // The object the tween changes; null clears it.
  Tween& SetTarget(const Object* target);
  Tween& OnStart(Callback callback);
  Tween& OnUpdate(Callback callback);
  Tween& OnStepComplete(Callback callback);
  Tween& OnComplete(Callback callback);
  Tween& OnKill(Callback callback);

  // Removes the tween; with `complete` it first jumps to its end and fires
  // OnComplete. Killing a killed tween does nothing.
  void Kill(bool complete = false);
  // Jumps to the end (skipping any delay) and fires what completing fires.
  // A tween looping forever ends its current loop.
  void Complete();
  void Pause() { playing_ = false; }
  void Play() { playing_ = true; }
  // Back to the start (delay included) and playing.
  void Restart();

  bool IsActive() const { return !killed_; }
  bool IsPlaying() const { return !killed_ && playing_ && !completed_; }
  bool IsComplete() const { return completed_; }
  // The tween has left its delay and begun.
  bool IsStarted() const { return started_; }
  float delay() const { return delay_; }
  // One loop's seconds, or all loops' (-1 when looping forever).
  float Duration(bool includeLoops = true) const;
  // Seconds played since the start, delay excluded.
  float Elapsed() const { return static_cast<float>(position_); }
  int CompletedLoops() const { return completedLoops_; }
  int loops() const { return loops_; }
  LoopType loopType() const { return loopType_; }
  bool independentUpdate() const { return independentUpdate_; }
  bool autoKill() const { return autoKill_; }
  // The target, or null when none was set or it was destroyed.
  const Object* target() const;
  bool inSequence() const { return parent_ != nullptr; }

 protected:
  Tween();
  // Seconds of one loop.
  virtual float LoopDuration() const = 0;
  // Called once, when the tween first begins (after its delay).
  virtual void Startup() {}
  // Shows the tween at `fraction` (eased, may overshoot) of loop `loopIndex`;
  // `reversed` on the way back of a yoyo loop.
  virtual void ApplyAt(double fraction, int loopIndex, bool reversed) = 0;
  // Extra clean-up when killed (a sequence kills its children); `discard`
  // when nothing may fire.
  virtual void OnKilled(bool /*discard*/) {}
  // The target was set and is gone.
  bool TargetLost() const;
  // Shows the tween at its very start (Restart, and a sequence rewinding).
  virtual void Rewind();
  // Runs a callback, logging what escapes it.
  static void Fire(Callback callback);
  // Everything back to a new tween's state (for reuse).
  void ResetTween();

 private:
  friend class TweenManager;
  friend class Sequence;

  // One frame of `seconds` (the manager picks scaled or real time).
  void Advance(double seconds);
  // Moves to `position` seconds after the delay and fires what it crosses.
  void GotoPosition(double position);
  // A sequence drives its children by position: negative is before the start.
  void SeekInSequence(double position);
  void Begin();
  void LoseTarget();
  // Killed without firing anything (the manager going away).
  void Discard();
  void ReleaseCallbacks();
  double Eased(double fraction) const;
  bool Infinite() const { return loops_ == INFINITE_LOOPS; }
  int LoopCount() const { return loops_ < 1 ? 1 : loops_; }

  float delay_ = 0;
  int loops_ = 1;
  LoopType loopType_ = LoopType::Restart;
  Ease ease_;
  std::function<float(float)> curve_;
  bool independentUpdate_ = false;
  bool autoKill_ = true;
  bool hasTarget_ = false;
  const Object* targetKey_ = nullptr;
  std::weak_ptr<const Object> target_;
  Callback onStart_, onUpdate_, onStepComplete_, onComplete_, onKill_;

  double delayElapsed_ = 0;
  double position_ = 0;
  double lastSeek_ = -1;
  int completedLoops_ = 0;
  bool started_ = false;
  bool completed_ = false;
  bool playing_ = true;
  bool killed_ = false;
  Sequence* parent_ = nullptr;
};

}  // namespace tessera::engine::tween
