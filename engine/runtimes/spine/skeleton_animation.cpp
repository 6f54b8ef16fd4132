/*
 * Connects a scene object to a skeleton and the state that animates it. Template properties or
 * direct calls supply the data, and Update then runs the frame in a fixed order: advance the
 * state, pose the bones, compute world transforms.
 */
#include "engine/runtimes/spine/skeleton_animation.h"

#include "engine/bundle/template_value.h"
#include "engine/bundle/text_asset.h"
#include "engine/engine.h"
#include "engine/log/engine_log.h"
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
  // Returning before Initialize keeps the current skeleton on a read error; an empty result means
  // success.
  if (!read) return read.error();
  Initialize(std::move(read.value()));
  return {};
}

bool SkeletonAnimation::SetTemplateProperty(std::string_view name, const TemplateValue& value) {
  if (name == "skeletonJson") {
    auto text = value.AsAsset<TextAsset>();
    const std::string error = text ? InitializeFromJson(text->text()) : "no skeleton text asset";
    if (!error.empty()) EngineLog::LogError("SkeletonAnimation: " + error);
    // Each property tries the start animation again, so they may arrive in differing orders. A
    // later "loop" restarts track 0 with the new setting.
    PlayStartAnimation();
    return true;
  }
  if (name == "animationName") {
    animationName_ = value.AsString();
    PlayStartAnimation();
    return true;
  }
  if (name == "loop") {
    loop_ = value.AsBool();
    PlayStartAnimation();
    return true;
  }
  return false;
}

// The template's start animation, once both it and the skeleton are known.
void SkeletonAnimation::PlayStartAnimation() {
  if (!state_ || animationName_.empty()) return;
  // An unknown animation name throws; it is logged here, and track 0 keeps what it had.
  try {
    state_->SetAnimation(0, animationName_, loop_);
  } catch (const std::exception& e) {
    EngineLog::LogError(std::string("SkeletonAnimation: ") + e.what());
  }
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
