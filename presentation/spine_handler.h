#pragma once
// SpineHandler: lets scripts play animations on the Spine skeleton that the
// SkeletonAnimation component of the same object shows, and tells them
// through the global event function (GlobalEventHanlder) when a chosen
// animation starts or completes: each report is (eventID, EventType, key).
//
// SetAnimation reports Sync with its start key at once, during the call;
// AddAnimation reports Start with its start key when the queued animation
// begins; both report Complete with their complete key at the end of every
// play-through (every loop). Empty keys report nothing. Starting any
// animation resumes a stopped skeleton (time scale 0 becomes 1).
//
// The skeleton component is found when the handler is created (or later,
// on first use); without one, the animation calls throw std::runtime_error,
// as do unknown animation names (std::invalid_argument from the runtime).
// Subscriptions live as long as their track entries and are dropped when
// the handler is gone. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundle/template_setters.h"
#include "engine/runtimes/spine/skeleton_animation.h"
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"

namespace tessera {

class SpineHandler : public engine::Component, public engine::TemplateConfigurable {
 public:
  enum class EventType : int32_t { Sync = 0, Start = 1, Complete = 2 };

  int eventID = 0;
  void SetEventID(int id) { eventID = id; }

  void SetAnimation(int trackIndex, std::string_view animationName, bool loop, std::string_view startkey,
                    std::string_view completekey);
  void AddAnimation(int trackIndex, std::string_view animationName, bool loop, float delay,
                    std::string_view startkey, std::string_view completekey);
  // Element 0 is empty, the skeleton's animation names follow in its order.
  std::vector<std::string> GetAnimationNames();
  void StopAnimation();
  void SetTimeScale(float timeScale);
  void SetFlipX(bool b);
  void SetFlipY(bool b);
  // The setup pose, and nothing playing on any track.
  void ClearLastAll();

  engine::spine::SkeletonAnimation* skeletonAnimation() const { return skeleton_.get(); }
  void Awake() override;
  // Template property: "eventID".
  bool SetTemplateProperty(std::string_view name, const engine::TemplateValue& value) override;

 private:
  engine::spine::SkeletonAnimation& Skeleton();
  void Resume();
  void ReportOn(engine::spine::TrackEntry& entry, EventType type, std::string key);
  void Report(EventType type, const std::string& key) const;

  engine::Ref<engine::spine::SkeletonAnimation> skeleton_;
};

}  // namespace tessera
