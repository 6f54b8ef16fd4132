#pragma once
// Live2DMotion: a motion in the Cubism motion JSON shape ("Meta" with
// "Duration", "Fps" and "Loop"; "Curves" with "Target", "Id" and
// "Segments"). A curve's segments start with one point (time, value), then
// each segment is its kind and its points: 0 linear (one point), 1 Bézier
// (two control points and the end point), 2 stepped (one point: the start
// value holds until it), 3 inverse stepped (one point: its value from the
// start). Before the first point and after the last the end values hold.
// Only "Parameter" curves are applied to a model; others are kept.
//
// MotionQueueManager plays one motion at a time on a model, by seconds
// handed to it. Outside input: a malformed file is refused with a message,
// never trusted. Main thread only.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtimes/common/bezier.h"
#include "engine/runtimes/common/load_result.h"

namespace tessera::engine::live2d {

class Live2DModel;

class Live2DMotion {
 public:
  enum class SegmentKind : int { Linear = 0, Bezier = 1, Stepped = 2, InverseStepped = 3 };
  struct Segment {
    SegmentKind kind = SegmentKind::Linear;
    runtimes::BezierPoint points[4];  // start, (controls), end; linear kinds use [0] and [3]
  };
  struct Curve {
    std::string target;  // "Parameter", "PartOpacity", "Model"
    std::string id;
    runtimes::BezierPoint first;
    std::vector<Segment> segments;  // by time
    float Evaluate(float time) const;
  };

  static runtimes::LoadResult<std::shared_ptr<Live2DMotion>> Load(std::span<const uint8_t> bytes);

  float duration() const { return duration_; }
  float fps() const { return fps_; }
  void SetFps(float fps) { fps_ = fps > 0 ? fps : fps_; }
  bool IsLoop() const { return loop_; }
  void SetLoop(bool loop) { loop_ = loop; }
  const std::vector<Curve>& curves() const { return curves_; }

  // The motion's time at `seconds` of playing: wrapped when looping.
  float TimeAt(float seconds) const;
  // The value of the parameter curve `id` at `seconds` of playing; `fallback` without one.
  float Evaluate(std::string_view id, float seconds, float fallback = 0) const;
  // Sets every parameter curve's value on the model.
  void Apply(Live2DModel& model, float seconds) const;

 private:
  float duration_ = 0;
  float fps_ = 30;
  bool loop_ = false;
  std::vector<Curve> curves_;
};

class MotionQueueManager {
 public:
  // Plays `motion` from its start, replacing what played.
  void StartMotion(std::shared_ptr<const Live2DMotion> motion);
  void StopAllMotions() { motion_.reset(); }
  // Advances by `seconds` and sets the motion's parameters on `model`;
  // false when nothing plays.
  bool UpdateParam(Live2DModel& model, float seconds);
  // Nothing plays, or a motion that does not loop reached its end.
  bool IsFinished() const;
  float elapsed() const { return elapsed_; }

 private:
  std::shared_ptr<const Live2DMotion> motion_;
  float elapsed_ = 0;
};

// The physics of a model. This runtime simulates nothing: a physics object
// is made from any bytes and leaves the parameters as they are.
class L2DPhysics {
 public:
  static std::shared_ptr<L2DPhysics> Load(std::span<const uint8_t> bytes);
  void UpdateParam(Live2DModel&) {}
  size_t sourceSize() const { return size_; }

 private:
  size_t size_ = 0;
};

}  // namespace tessera::engine::live2d
