#pragma once
// SkeletonAnimation: the component that shows a Spine skeleton on its scene
// object. Given skeleton data it makes a Skeleton in its setup pose and an
// AnimationState; every frame it advances the state by the scaled frame
// time, poses the skeleton and computes its world transform.
//
// On a scene template: "skeletonJson" (a text asset of the JSON export)
// shows it, then "animationName" with "loop" plays that animation on track
// 0. Registered with the component registry as "SkeletonAnimation". Main
// thread only.

#include <memory>
#include <string>
#include <string_view>

#include "engine/bundle/template_setters.h"
#include "engine/runtimes/spine/animation_state.h"
#include "engine/runtimes/spine/skeleton.h"
#include "engine/scene/component.h"

namespace tessera::engine::spine {

class SkeletonAnimation : public Component, public TemplateConfigurable {
 public:
  // Shows `data` (null clears): a new skeleton in its setup pose, nothing playing.
  void Initialize(std::shared_ptr<const SkeletonData> data);
  // Reads `json` (the editor's JSON export) and shows it; the reader's
  // message when it cannot be read (what was shown stays).
  std::string InitializeFromJson(std::string_view json);

  bool valid() const { return skeleton_ != nullptr; }
  Skeleton* skeleton() const { return skeleton_.get(); }
  AnimationState* state() const { return state_.get(); }
  const SkeletonData* skeletonData() const { return skeleton_ ? &skeleton_->data() : nullptr; }

  void Update() override;
  bool SetTemplateProperty(std::string_view name, const TemplateValue& value) override;

 private:
  void PlayStartAnimation();
  std::string animationName_;
  bool loop_ = false;
  std::unique_ptr<Skeleton> skeleton_;
  std::unique_ptr<AnimationState> state_;
};

}  // namespace tessera::engine::spine
