#include "engine/runtimes/spine/skeleton_animation.h"

#include "engine/engine.h"
#include "engine/runtimes/spine/skeleton_json.h"

namespace tessera::engine::spine {

void SkeletonAnimation::Initialize(std::shared_ptr<const SkeletonData> data) {
  if (!data) {
    state_.reset();
    skeleton_.reset();
    return;
  }
  skeleton_ = std::make_unique<Skeleton>(data);
  state_ = std::make_unique<AnimationState>(std::move(data));
}

std::string SkeletonAnimation::InitializeFromJson(std::string_view json) {
  auto read = ReadSkeletonJson(json);
  if (!read) return read.error();
  Initialize(std::move(read.value()));
  return {};
}

void SkeletonAnimation::Update() {
  if (!state_) return;
  state_->Update(Engine::Current().time().deltaTime());
  // A listener may have cleared the skeleton during the update.
  if (!state_ || !skeleton_) return;
  state_->Apply(*skeleton_);
  skeleton_->UpdateWorldTransform();
}

}  // namespace tessera::engine::spine
