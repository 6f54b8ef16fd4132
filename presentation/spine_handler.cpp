/*
 * Plays Spine animations on the SkeletonAnimation of the same object and reports their progress as
 * global events carrying eventID, an event type and the caller's key. Calls that touch the
 * animation go through Skeleton(), which throws when no valid skeleton is there. Starting or
 * queuing an animation also lifts a stop made by StopAnimation.
 */
#include "presentation/spine_handler.h"

#include <stdexcept>

#include "assets/global_event_hanlder.h"
#include "engine/bundle/template_value.h"
#include "logging/game_debug.h"

namespace tessera {

using engine::spine::SkeletonAnimation;
using engine::spine::TrackEntry;

void SpineHandler::Awake() { skeleton_ = sceneObject()->GetComponent<SkeletonAnimation>(); }

bool SpineHandler::SetTemplateProperty(std::string_view name, const engine::TemplateValue& value) {
  if (name != "eventID") return false;
  eventID = value.AsInt();
  return true;
}

SkeletonAnimation& SpineHandler::Skeleton() {
  // Looks again when Awake found nothing, so a skeleton component added later is picked up on
  // first use.
  if (!skeleton_) skeleton_ = sceneObject()->GetComponent<SkeletonAnimation>();
  SkeletonAnimation* skeleton = skeleton_.get();
  if (!skeleton || !skeleton->valid()) {
    throw std::runtime_error("SpineHandler: no skeleton shown on " + sceneObject()->name());
  }
  return *skeleton;
}

void SpineHandler::Resume() {
  auto& state = *Skeleton().state();
  // Only a full stop is undone; a slowed scale such as 0.5 stays as set.
  if (state.timeScale == 0) state.timeScale = 1;
}

void SpineHandler::Report(EventType type, const std::string& key) const {
  // An exception from a receiver ends here and is logged, so it does not break off the animation
  // call that triggered the report.
  try {
    GlobalEventHanlder::Call(eventID, static_cast<int32_t>(type), key);
  } catch (const std::exception& e) {
    GameDebug::LogError(std::string("SpineHandler report failed: ") + e.what());
  }
}

void SpineHandler::ReportOn(TrackEntry& entry, EventType type, std::string key) {
  // The callback can run much later, so it owns its copy of the key and reaches the handler
  // through a Ref that it tests first.
  auto report = [self = engine::Ref<SpineHandler>(this), type, key = std::move(key)](TrackEntry&) {
    if (SpineHandler* handler = self.get()) handler->Report(type, key);
  };
  if (type == EventType::Start) {
    entry.OnStart(std::move(report));
  } else {
    entry.OnComplete(std::move(report));
  }
}

void SpineHandler::SetAnimation(int trackIndex, std::string_view animationName, bool loop,
                                std::string_view startkey, std::string_view completekey) {
  SkeletonAnimation& skeleton = Skeleton();
  Resume();
  TrackEntry& entry = skeleton.state()->SetAnimation(trackIndex, animationName, loop);
  // The start key is reported at once, as Sync, before this call returns. AddAnimation instead
  // waits for the queued entry to begin and reports Start.
  if (!startkey.empty()) Report(EventType::Sync, std::string(startkey));
  if (!completekey.empty()) ReportOn(entry, EventType::Complete, std::string(completekey));
}

void SpineHandler::AddAnimation(int trackIndex, std::string_view animationName, bool loop, float delay,
                                std::string_view startkey, std::string_view completekey) {
  SkeletonAnimation& skeleton = Skeleton();
  Resume();
  TrackEntry& entry = skeleton.state()->AddAnimation(trackIndex, animationName, loop, delay);
  if (!startkey.empty()) ReportOn(entry, EventType::Start, std::string(startkey));
  if (!completekey.empty()) ReportOn(entry, EventType::Complete, std::string(completekey));
}

std::vector<std::string> SpineHandler::GetAnimationNames() {
  const auto& animations = Skeleton().skeletonData()->animations;
  // Slot 0 stays an empty string and names begin at 1: animations "idle" and "run" give {"",
  // "idle", "run"}.
  std::vector<std::string> names(animations.size() + 1);
  for (size_t i = 0; i < animations.size(); ++i) names[i + 1] = animations[i].name;
  return names;
}

// Freezes time but keeps the tracks, so a non-zero SetTimeScale continues from the same pose.
void SpineHandler::StopAnimation() { Skeleton().state()->timeScale = 0; }

void SpineHandler::SetTimeScale(float timeScale) { Skeleton().state()->timeScale = timeScale; }

void SpineHandler::SetFlipX(bool b) { Skeleton().skeleton()->flipX = b; }

void SpineHandler::SetFlipY(bool b) { Skeleton().skeleton()->flipY = b; }

// Resets the pose and removes all tracks; the time scale is left alone, so a stopped state stays
// stopped.
void SpineHandler::ClearLastAll() {
  SkeletonAnimation& skeleton = Skeleton();
  skeleton.skeleton()->SetToSetupPose();
  skeleton.state()->ClearTracks();
}

}  // namespace tessera
