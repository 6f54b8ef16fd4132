// Feeds arbitrary bytes to the Spine skeleton JSON reader. Whatever it
// accepts must pose, play and queue without fault: every animation applied
// at a few times, then two tracks played through queued entries.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/runtimes/spine/animation_state.h"
#include "engine/runtimes/spine/skeleton.h"
#include "engine/runtimes/spine/skeleton_json.h"

namespace {

using namespace tessera::engine::spine;

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto read = ReadSkeletonJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!read) {
    Check(!read.error().empty());
    return 0;
  }
  auto skeletonData = read.value();
  Skeleton skeleton(skeletonData);
  size_t applied = 0;
  for (const Animation& animation : skeletonData->animations) {
    if (++applied > 16) break;
    Check(std::isfinite(animation.duration) && animation.duration >= 0);
    for (float t : {0.0f, animation.duration * 0.5f, animation.duration, animation.duration + 1}) {
      animation.Apply(skeleton, t);
    }
  }
  skeleton.UpdateWorldTransform();
  if (skeletonData->animations.empty()) return 0;
  AnimationState state(skeletonData);
  const auto& first = skeletonData->animations.front().name;
  const auto& last = skeletonData->animations.back().name;
  int notices = 0;
  TrackEntry& entry = state.SetAnimation(0, first, true);
  entry.OnComplete([&](TrackEntry&) { ++notices; });
  state.AddAnimation(0, last, false, 0).OnStart([&](TrackEntry&) { ++notices; });
  state.AddAnimation(1, last, true, 0.25f);
  for (int frame = 0; frame < 8; ++frame) {
    state.Update(0.125f);
    state.Apply(skeleton);
  }
  skeleton.UpdateWorldTransform();
  state.ClearTracks();
  state.Update(0);
  return 0;
}
