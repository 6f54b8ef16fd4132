/*
 * Tracks whether a component is effectively enabled and runs its routines. Changes to the enabled
 * flag or to the object's activity meet in RefreshEnabledState, which fires OnEnable or OnDisable
 * only on a real flip. Routines run once inside StartRoutine and then from ResumeRoutines; while
 * that pass runs, stopping only marks slots, and they are erased afterwards.
 */
#include "engine/scene/component.h"

#include "engine/engine.h"
#include "engine/log/engine_log.h"
#include "engine/scene/scene_object.h"

namespace tessera::engine {
namespace {
void LogRoutineError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    EngineLog::LogException(e);
  } catch (...) {
    EngineLog::LogError("routine threw a non-standard exception");
  }
}
}  // namespace

Component::Component() = default;
Component::~Component() = default;

// Needs owner_, which SceneObject::Attach sets, so it cannot be used in a component's constructor.
Transform& Component::transform() const { return owner_->transform(); }

bool Component::isActiveAndEnabled() const {
  return enabled_ && !IsDestroyed() && owner_ != nullptr && owner_->activeInHierarchy();
}

void Component::set_enabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  RefreshEnabledState();
}

void Component::RefreshEnabledState() {
  // awoken_ holds OnEnable back until Awake has been called.
  bool now = awoken_ && isActiveAndEnabled();
  if (now == effectiveEnabled_) return;
  // Stored before the callbacks, so a callback that calls set_enabled is compared with the new
  // state.
  effectiveEnabled_ = now;
  if (now) {
    OnEnable();
  } else {
    StopAllRoutines();
    OnDisable();
  }
}

Component::RoutineId Component::StartRoutine(Routine routine) {
  // 0 means nothing was started; real ids begin at 1.
  if (!routine.Valid() || !isActiveAndEnabled()) return 0;
  RoutineId id = nextRoutineId_++;
  routine.Resume();
  if (auto error = routine.TakeError()) {
    LogRoutineError(error);
    return 0;
  }
  // A routine that finished in its first run is not stored, yet its id is still returned; stopping
  // that id does nothing.
  if (!routine.Done()) routines_.push_back({id, std::move(routine)});
  return id;
}

void Component::StopRoutine(RoutineId id) {
  for (auto it = routines_.begin(); it != routines_.end(); ++it) {
    if (it->id != id) continue;
    // A routine may stop itself (or a sibling) while routines are being
    // resumed; its frame is then destroyed after the resumption pass.
    if (resumingRoutines_) {
      it->cancelled = true;
    } else {
      routines_.erase(it);
    }
    return;
  }
}

void Component::StopAllRoutines() {
  if (resumingRoutines_) {
    for (auto& slot : routines_) slot.cancelled = true;
  } else {
    routines_.clear();
  }
}

size_t Component::RoutineCount() const {
  size_t n = 0;
  for (const auto& slot : routines_) n += slot.cancelled ? 0 : 1;
  return n;
}

void Component::ResumeRoutines() {
  if (routines_.empty()) return;
  const Time& time = Engine::Current().time();
  resumingRoutines_ = true;
  // Routines started during this pass are appended and ran already up to
  // their first suspension; they are not resumed again until the next frame.
  size_t count = routines_.size();
  // The iterator survives routines being appended during the pass because std::list does not move
  // its elements.
  auto it = routines_.begin();
  for (size_t i = 0; i < count; ++i, ++it) {
    if (it->cancelled || !it->routine.Ready(time)) continue;
    it->routine.Resume();
    if (auto error = it->routine.TakeError()) {
      it->cancelled = true;
      LogRoutineError(error);
    }
    // A routine may have disabled or destroyed this component, in which case the remaining ones
    // must not run and the erase below drops them all.
    if (!isActiveAndEnabled()) break;
  }
  resumingRoutines_ = false;
  std::erase_if(routines_, [this](const RoutineSlot& s) { return s.cancelled || s.routine.Done() || !isActiveAndEnabled(); });
}

}  // namespace tessera::engine
