#pragma once
// A behaviour attached to a scene object. The engine calls, on the main
// thread: Awake when the component is created (or when its object first
// becomes active), OnEnable/OnDisable as it becomes active and enabled or
// stops being so, Start once before its first frame, Update every frame,
// LateUpdate after every Update of the frame, OnApplicationPause and
// OnApplicationFocus, OnApplicationQuit, and OnDestroy when it goes away.
// An exception escaping any of these is written to the engine log as an
// exception and the frame goes on.

#include <cstdint>
#include <list>
#include <string>
#include <string_view>

#include "engine/core/object.h"
#include "engine/routine/routine.h"

namespace tessera::engine {

class SceneObject;
class Transform;
class Engine;

class Component : public Object {
 public:
  using RoutineId = uint64_t;

  Component();
  ~Component() override;

  SceneObject* sceneObject() const { return owner_; }
  Transform& transform() const;
  // The name the component type was registered under ("LuaMain"), or empty.
  const std::string& typeName() const { return typeName_; }

  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled);
  bool isActiveAndEnabled() const;
  bool started() const { return started_; }

  // Runs `routine` up to its first suspension now, then resumes it once per
  // frame. Stopped when the component is disabled, deactivated or destroyed.
  RoutineId StartRoutine(Routine routine);
  void StopRoutine(RoutineId id);
  void StopAllRoutines();
  size_t RoutineCount() const;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationFocus(bool /*focused*/) {}
  virtual void OnApplicationQuit() {}
  virtual void OnDestroy() {}

 private:
  friend class SceneObject;
  friend class Engine;

  struct RoutineSlot {
    RoutineId id;
    Routine routine;
    bool cancelled = false;
  };
  void ResumeRoutines();
  void RefreshEnabledState();  // calls OnEnable/OnDisable when the effective state flips

  SceneObject* owner_ = nullptr;
  std::string typeName_;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool effectiveEnabled_ = false;  // last state reported through OnEnable/OnDisable
  bool resumingRoutines_ = false;
  RoutineId nextRoutineId_ = 1;
  static constexpr size_t NOT_LIVE = SIZE_MAX;
  size_t liveIndex_ = NOT_LIVE;  // its place in the engine's live list
  std::list<RoutineSlot> routines_;
};

}  // namespace tessera::engine
