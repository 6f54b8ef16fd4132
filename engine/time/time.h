#pragma once
// Frame clock. The engine advances it once per frame by the real (unscaled)
// frame time it is given; tests pass that time by hand.

#include <cstdint>

namespace tessera::engine {

class Time {
 public:
  // Seconds of the current frame, scaled by timeScale.
  float deltaTime() const { return deltaTime_; }
  // Seconds of the current frame in real time.
  float unscaledDeltaTime() const { return unscaledDeltaTime_; }
  // Seconds since start, scaled and real.
  double time() const { return time_; }
  double unscaledTime() const { return unscaledTime_; }
  double realtimeSinceStartup() const { return unscaledTime_; }
  float timeScale() const { return timeScale_; }
  void set_timeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }
  // Frames started so far; the first frame is frame 1.
  int64_t frameCount() const { return frameCount_; }

  // Called by the engine at the start of each frame.
  void BeginFrame(float unscaledSeconds) {
    if (unscaledSeconds < 0) unscaledSeconds = 0;
    unscaledDeltaTime_ = unscaledSeconds;
    deltaTime_ = unscaledSeconds * timeScale_;
    unscaledTime_ += unscaledSeconds;
    time_ += deltaTime_;
    ++frameCount_;
  }

 private:
  float deltaTime_ = 0;
  float unscaledDeltaTime_ = 0;
  double time_ = 0;
  double unscaledTime_ = 0;
  float timeScale_ = 1;
  int64_t frameCount_ = 0;
};

}  // namespace tessera::engine
