#pragma once
// Skeleton: one posed instance of a SkeletonData — bones with their local
// pose and their computed world transform, slots with their colour and
// current attachment, the skeleton's position and its horizontal and
// vertical flips. Animations pose it (AnimationState::Apply);
// UpdateWorldTransform then computes every bone's world transform, with the
// flips mirroring the whole skeleton about its position. Main thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/vector.h"
#include "engine/runtimes/spine/skeleton_data.h"

namespace tessera::engine::spine {

struct Bone {
  const BoneData* data = nullptr;
  int parent = -1;
  // Local pose.
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
  // World transform: world = (a b; c d) * local + (worldX, worldY).
  float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
  void SetToSetupPose();
  // A point of the bone's space in the skeleton's space.
  Vector2 LocalToWorld(Vector2 local) const {
    return {a * local.x + b * local.y + worldX, c * local.x + d * local.y + worldY};
  }
};

struct Slot {
  const SlotData* data = nullptr;
  Color color = Color::white();
  std::string attachment;
  void SetToSetupPose();
  // The region attachment shown, or null (none shown, or not a region).
  const RegionAttachment* region() const { return attachment.empty() ? nullptr : data->FindRegion(attachment); }
};

class Skeleton {
 public:
  explicit Skeleton(std::shared_ptr<const SkeletonData> data);

  const SkeletonData& data() const { return *data_; }
  const std::shared_ptr<const SkeletonData>& sharedData() const { return data_; }
  std::vector<Bone>& bones() { return bones_; }
  const std::vector<Bone>& bones() const { return bones_; }
  std::vector<Slot>& slots() { return slots_; }
  const std::vector<Slot>& slots() const { return slots_; }
  Bone* FindBone(std::string_view name);
  Slot* FindSlot(std::string_view name);

  bool flipX = false, flipY = false;
  float x = 0, y = 0;

  void SetToSetupPose();
  void SetBonesToSetupPose();
  void SetSlotsToSetupPose();
  void UpdateWorldTransform();

 private:
  std::shared_ptr<const SkeletonData> data_;
  std::vector<Bone> bones_;
  std::vector<Slot> slots_;
};

}  // namespace tessera::engine::spine
