/*
 * Poses a skeleton from an animation's timelines at a given time. For each timeline, Apply finds
 * the key in force with KeyAt, lets ChannelAt blend bone values towards the next key, and writes
 * the result into the skeleton's local pose. World transforms are not touched, so they must be
 * computed afterwards.
 */
#include "engine/runtimes/spine/animation.h"

#include <algorithm>

#include "engine/runtimes/spine/skeleton.h"

namespace tessera::engine::spine {
namespace {

// Index of the last key at or before `time`, or -1 when `time` is before the first.
template <class Key>
int KeyAt(const std::vector<Key>& keys, float time) {
  // Needs keys sorted by time. With keys at 0, 1 and 2 and time 1, the first later key is number
  // 2, so the result is 1. Of several keys at the same time, the last wins.
  auto it = std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Key& k) { return t < k.time; });
  return int(it - keys.begin()) - 1;
}

float ChannelAt(const std::vector<TimelineKey>& keys, int i, int channel, float time) {
  const TimelineKey& k0 = keys[size_t(i)];
  if (size_t(i) + 1 >= keys.size() || k0.curve == CurveKind::Stepped) return k0.value[channel];
  const TimelineKey& k1 = keys[size_t(i) + 1];
  if (k0.curve == CurveKind::Bezier) {
    return runtimes::BezierAt({k0.time, k0.value[channel]}, k0.control[channel][0], k0.control[channel][1],
                              {k1.time, k1.value[channel]}, time);
  }
  // KeyAt guarantees k0.time <= time < k1.time, so the divisor is above zero. From 10 at 1 s to 20
  // at 3 s, time 1.5 gives t = 0.25 and the value 12.5.
  const float t = (time - k0.time) / (k1.time - k0.time);
  return k0.value[channel] + (k1.value[channel] - k0.value[channel]) * t;
}

}  // namespace

void Animation::Apply(Skeleton& skeleton, float time) const {
  auto& bones = skeleton.bones();
  for (const BoneTimeline& timeline : boneTimelines) {
    // The cast turns a negative index into a huge one, so this single test skips both ends of the
    // range.
    if (size_t(timeline.bone) >= bones.size()) continue;
    const int i = KeyAt(timeline.keys, time);
    if (i < 0) continue;
    const float vx = ChannelAt(timeline.keys, i, 0, time);
    const float vy = ChannelAt(timeline.keys, i, 1, time);
    Bone& bone = bones[size_t(timeline.bone)];
    const BoneData& setup = *bone.data;
    switch (timeline.property) {
      // Values are assigned from the setup pose, never added to the current one, so repeated calls
      // do not accumulate.
      case BoneProperty::Rotate: bone.rotation = setup.rotation + vx; break;
      case BoneProperty::Translate:
        if (timeline.channelX) bone.x = setup.x + vx;
        if (timeline.channelY) bone.y = setup.y + vy;
        break;
      case BoneProperty::Scale:
        if (timeline.channelX) bone.scaleX = setup.scaleX * vx;
        if (timeline.channelY) bone.scaleY = setup.scaleY * vy;
        break;
      case BoneProperty::Shear:
        if (timeline.channelX) bone.shearX = setup.shearX + vx;
        if (timeline.channelY) bone.shearY = setup.shearY + vy;
        break;
    }
  }
  auto& slots = skeleton.slots();
  for (const AttachmentTimeline& timeline : attachmentTimelines) {
    if (size_t(timeline.slot) >= slots.size()) continue;
    const int i = KeyAt(timeline.keys, time);
    if (i >= 0) slots[size_t(timeline.slot)].attachment = timeline.keys[size_t(i)].name;
  }
}

}  // namespace tessera::engine::spine
