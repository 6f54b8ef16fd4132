#pragma once
// A Spine animation: timelines of keyed bone rotation, translation, scale
// and shear, slot attachment changes, and events, with its duration (the
// time of its last key on any timeline, including timelines this runtime
// reads but does not apply, such as colours, deforms or draw order).
//
// Applying poses a skeleton at a time: bone values are relative to the
// setup pose (rotation, translation and shear add to it, scale multiplies
// it); before a timeline's first key the bone is left as it is, after its
// last key the last value holds. Between keys values follow the key's curve
// (linear, stepped or Bézier).

#include <string>
#include <vector>

#include "engine/runtimes/common/bezier.h"

namespace tessera::engine::spine {

class Skeleton;

enum class CurveKind { Linear, Stepped, Bezier };

// One key of a one- or two-channel timeline and the curve towards the next key.
struct TimelineKey {
  float time = 0;
  float value[2] = {0, 0};
  CurveKind curve = CurveKind::Linear;
  runtimes::BezierPoint control[2][2];  // per channel: first and second control point
};

enum class BoneProperty { Rotate, Translate, Scale, Shear };

struct BoneTimeline {
  int bone = 0;
  BoneProperty property = BoneProperty::Rotate;
  bool channelX = true, channelY = true;  // which of x/y the keys set (rotate uses x)
  std::vector<TimelineKey> keys;           // by time
};

struct AttachmentKey {
  float time = 0;
  std::string name;  // empty: no attachment
};

struct AttachmentTimeline {
  int slot = 0;
  std::vector<AttachmentKey> keys;  // by time
};

// A keyed event: which event (index into SkeletonData::events), when, and
// its values (the definition's unless the key sets them).
struct Event {
  int data = 0;
  float time = 0;
  int intValue = 0;
  float floatValue = 0;
  std::string stringValue;
};

class Animation {
 public:
  std::string name;
  float duration = 0;
  std::vector<BoneTimeline> boneTimelines;
  std::vector<AttachmentTimeline> attachmentTimelines;
  std::vector<Event> events;  // by time

  void Apply(Skeleton& skeleton, float time) const;
};

}  // namespace tessera::engine::spine
