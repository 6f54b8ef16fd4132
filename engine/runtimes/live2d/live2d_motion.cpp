/*
 * Parses motion curves, evaluates them at a time and plays them on a model. Load splits each
 * curve's flat number list into segments that carry their own start point, so one segment can be
 * evaluated without its neighbours. In playback, MotionQueueManager adds up elapsed seconds, Apply
 * turns them into motion time through TimeAt, and each parameter curve's value goes to the model,
 * which clamps it and ignores unknown parameters.
 */
#include "engine/runtimes/live2d/live2d_motion.h"

#include <algorithm>
#include <cmath>

#include "engine/runtimes/common/json_fields.h"
#include "engine/runtimes/live2d/live2d_model.h"

namespace tessera::engine::live2d {
namespace {

using runtimes::BezierPoint;
using runtimes::JsonValue;
using Result = runtimes::LoadResult<std::shared_ptr<Live2DMotion>>;

struct ReadError {
  std::string message;
};

// Points that follow each segment kind's number in the segment list.
int PointsOf(double kind) {
  // The comparison is exact, so a kind such as 1.5 gives 0 and Load refuses it; the later cast to
  // SegmentKind therefore loses nothing.
  if (kind == 0 || kind == 2 || kind == 3) return 1;
  if (kind == 1) return 3;
  return 0;
}

}  // namespace

// The binary search needs segment end times that never decrease, which Load checks. A time exactly
// on a boundary belongs to the segment that ends there.
float Live2DMotion::Curve::Evaluate(float time) const {
  if (segments.empty() || time <= first.time) return first.value;
  // The first segment ending at or after `time`.
  auto it = std::lower_bound(segments.begin(), segments.end(), time,
                             [](const Segment& s, float t) { return s.points[3].time < t; });
  if (it == segments.end()) return segments.back().points[3].value;
  const BezierPoint* p = it->points;
  switch (it->kind) {
    case SegmentKind::Linear: {
      const float span = p[3].time - p[0].time;
      // Keeps a segment of no length from dividing by zero.
      if (!(span > 0)) return p[3].value;
      // From (1, 10) to (3, 20), time 2 gives 10 + 10 * 1 / 2 = 15.
      return p[0].value + (p[3].value - p[0].value) * (time - p[0].time) / span;
    }
    case SegmentKind::Bezier: return runtimes::BezierAt(p[0], p[1], p[2], p[3], time);
    // From (1, 5) to (2, 8), time 1.9 gives 5 and time 2 gives 8.
    case SegmentKind::Stepped: return time < p[3].time ? p[0].value : p[3].value;
    case SegmentKind::InverseStepped: return p[3].value;
  }
  return p[3].value;
}

Result Live2DMotion::Load(std::span<const uint8_t> bytes) {
  rapidjson::Document doc;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (auto error = runtimes::ParseJson(text, doc)) return Result::Fail("Live2D motion: " + *error);
  auto motion = std::make_shared<Live2DMotion>();
  try {
    if (!doc.IsObject()) throw ReadError{"the motion file is not a JSON object"};
    float lastTime = 0;
    const JsonValue* curves = runtimes::ArrayMember(doc, "Curves");
    if (!curves) throw ReadError{"no Curves"};
    for (const JsonValue& item : curves->GetArray()) {
      Curve curve;
      curve.target = std::string(runtimes::String(item, "Target", "Parameter"));
      curve.id = std::string(runtimes::String(item, "Id"));
      const std::string where = "curve " + curve.id;
      if (curve.id.empty()) throw ReadError{"a curve has no Id"};
      const JsonValue* list = runtimes::ArrayMember(item, "Segments");
      if (!list || list->Size() < 2) throw ReadError{where + ": no starting point"};
      std::vector<double> n;
      n.reserve(list->Size());
      for (const JsonValue& v : list->GetArray()) {
        if (!v.IsNumber()) throw ReadError{where + ": a segment value is not a number"};
        n.push_back(runtimes::ClampNumber(v.GetDouble()));
      }
      curve.first = {float(n[0]), float(n[1])};
      BezierPoint at = curve.first;
      // `i` stands on a segment's kind. The list 0, 0, 0, 1, 5 is the point (0, 0) and a linear
      // segment to (1, 5): the kind is at index 2, and `i` moves on by 3 to the end. A Bézier
      // segment takes 7 numbers.
      for (size_t i = 2; i < n.size();) {
        const int points = PointsOf(n[i]);
        if (points == 0) throw ReadError{where + ": unknown segment kind " + std::to_string(n[i])};
        // Must come before the points are read, since those reads index `n` without a check.
        if (i + 1 + 2 * size_t(points) > n.size()) throw ReadError{where + ": the last segment is cut short"};
        Segment segment;
        segment.kind = static_cast<SegmentKind>(int(n[i]));
        segment.points[0] = at;
        BezierPoint read[3];
        for (int k = 0; k < points; ++k) read[k] = {float(n[i + 1 + 2 * k]), float(n[i + 2 + 2 * k])};
        if (points == 3) {
          segment.points[1] = read[0];
          segment.points[2] = read[1];
          segment.points[3] = read[2];
        } else {
          segment.points[1] = at;
          segment.points[2] = read[0];
          segment.points[3] = read[0];
        }
        // Equal times pass, so a curve may jump in value at one moment.
        if (segment.points[3].time < at.time) throw ReadError{where + ": segments go back in time"};
        // The end point becomes the next segment's start, which the file does not repeat.
        at = segment.points[3];
        curve.segments.push_back(segment);
        i += 1 + 2 * size_t(points);
      }
      lastTime = std::max(lastTime, at.time);
      motion->curves_.push_back(std::move(curve));
    }
    const JsonValue* meta = runtimes::ObjectMember(doc, "Meta");
    motion->duration_ = meta ? runtimes::Float(*meta, "Duration", lastTime) : lastTime;
    // A negative or NaN duration falls back to the latest curve end. Zero is kept, and TimeAt then
    // does not wrap.
    if (!(motion->duration_ >= 0)) motion->duration_ = lastTime;
    if (meta) {
      motion->SetFps(runtimes::Float(*meta, "Fps", 30));
      motion->loop_ = runtimes::Bool(*meta, "Loop", false);
    }
  } catch (const ReadError& e) {
    return Result::Fail("Live2D motion: " + e.message);
  }
  return motion;
}

float Live2DMotion::TimeAt(float seconds) const {
  // Negative and NaN times count as the start.
  if (!(seconds > 0)) return 0;
  // With a duration of 3, 7 seconds becomes 1, and exactly 6 becomes 0 rather than 3.
  if (loop_ && duration_ > 0) return std::fmod(seconds, duration_);
  return seconds;
}

float Live2DMotion::Evaluate(std::string_view id, float seconds, float fallback) const {
  for (const Curve& curve : curves_) {
    if (curve.target == "Parameter" && curve.id == id) return curve.Evaluate(TimeAt(seconds));
  }
  return fallback;
}

void Live2DMotion::Apply(Live2DModel& model, float seconds) const {
  const float time = TimeAt(seconds);
  for (const Curve& curve : curves_) {
    if (curve.target == "Parameter") model.SetParamFloat(curve.id, curve.Evaluate(time));
  }
}

// A null motion leaves the manager with nothing to play, as StopAllMotions does.
void MotionQueueManager::StartMotion(std::shared_ptr<const Live2DMotion> motion) {
  motion_ = std::move(motion);
  elapsed_ = 0;
}

bool MotionQueueManager::UpdateParam(Live2DModel& model, float seconds) {
  if (!motion_) return false;
  // Negative, NaN and infinite steps are ignored, so playback never runs backwards; the pose is
  // still applied.
  if (seconds > 0 && std::isfinite(seconds)) elapsed_ += seconds;
  // A motion past its end keeps setting its final values, and the call keeps returning true, until
  // it is stopped or replaced. Callers ask IsFinished to learn of the end.
  motion_->Apply(model, elapsed_);
  return true;
}

bool MotionQueueManager::IsFinished() const {
  return !motion_ || (!motion_->IsLoop() && elapsed_ >= motion_->duration());
}

// Only the byte count is kept; the contents are not read, so no input is refused.
std::shared_ptr<L2DPhysics> L2DPhysics::Load(std::span<const uint8_t> bytes) {
  auto physics = std::make_shared<L2DPhysics>();
  physics->size_ = bytes.size();
  return physics;
}

}  // namespace tessera::engine::live2d
