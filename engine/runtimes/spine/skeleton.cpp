/*
 * Holds one skeleton's pose and turns local bone values into world transforms. Bones and slots are
 * built in the order of the shared data, so an index found there also fits the skeleton's own
 * lists. Changing a pose, a flip or the position has no effect on the world values until
 * UpdateWorldTransform runs.
 */
#include "engine/runtimes/spine/skeleton.h"

#include <cmath>
#include <numbers>

namespace tessera::engine::spine {
namespace {

constexpr float kDegrees = std::numbers::pi_v<float> / 180;

}  // namespace

void Bone::SetToSetupPose() {
  x = data->x;
  y = data->y;
  rotation = data->rotation;
  scaleX = data->scaleX;
  scaleY = data->scaleY;
  shearX = data->shearX;
  shearY = data->shearY;
}

void Slot::SetToSetupPose() {
  color = data->color;
  attachment = data->attachment;
}

Skeleton::Skeleton(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {
  bones_.resize(data_->bones.size());
  for (size_t i = 0; i < bones_.size(); ++i) {
    // These raw pointers stay valid because data_ keeps the shared data alive alongside the bones
    // and slots.
    bones_[i].data = &data_->bones[i];
    bones_[i].parent = data_->bones[i].parent;
  }
  slots_.resize(data_->slots.size());
  for (size_t i = 0; i < slots_.size(); ++i) slots_[i].data = &data_->slots[i];
  SetToSetupPose();
  UpdateWorldTransform();
}

Bone* Skeleton::FindBone(std::string_view name) {
  int i = data_->FindBone(name);
  return i < 0 ? nullptr : &bones_[size_t(i)];
}

Slot* Skeleton::FindSlot(std::string_view name) {
  int i = data_->FindSlot(name);
  return i < 0 ? nullptr : &slots_[size_t(i)];
}

void Skeleton::SetToSetupPose() {
  SetBonesToSetupPose();
  SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose() {
  for (Bone& bone : bones_) bone.SetToSetupPose();
}

void Skeleton::SetSlotsToSetupPose() {
  for (Slot& slot : slots_) slot.SetToSetupPose();
}

void Skeleton::UpdateWorldTransform() {
  const float fx = flipX ? -1.0f : 1.0f, fy = flipY ? -1.0f : 1.0f;
  // Parents come before their children in the data, so one pass suffices.
  for (Bone& bone : bones_) {
    // The two axes get separate angles, 90 degrees apart without shear. At rotation 0, scale 1 and
    // no shear the matrix is the identity.
    const float rx = (bone.rotation + bone.shearX) * kDegrees;
    const float ry = (bone.rotation + 90 + bone.shearY) * kDegrees;
    const float la = std::cos(rx) * bone.scaleX, lb = std::cos(ry) * bone.scaleY;
    const float lc = std::sin(rx) * bone.scaleX, ld = std::sin(ry) * bone.scaleY;
    if (bone.parent < 0) {
      // The root, mirrored about the skeleton's position by the flips.
      bone.a = fx * la;
      bone.b = fx * lb;
      bone.c = fy * lc;
      bone.d = fy * ld;
      // With flipX, a root at x 5 in a skeleton at x 100 lands at 95.
      bone.worldX = fx * bone.x + x;
      bone.worldY = fy * bone.y + y;
      continue;
    }
    const Bone& p = bones_[size_t(bone.parent)];
    // The parent's matrix places the child. Under a parent at (10, 0) turned by 90 degrees, a
    // child at local (5, 0) lands at (10, 5). Flips reach children through this matrix and are not
    // applied again.
    bone.worldX = p.a * bone.x + p.b * bone.y + p.worldX;
    bone.worldY = p.c * bone.x + p.d * bone.y + p.worldY;
    bone.a = p.a * la + p.b * lc;
    bone.b = p.a * lb + p.b * ld;
    bone.c = p.c * la + p.d * lc;
    bone.d = p.c * lb + p.d * ld;
  }
}

}  // namespace tessera::engine::spine
