#pragma once
// The engine: one per process (one per test), owning the scene, the clock,
// the application facts, preferences, input, the worker pool and the
// main-thread queue. Step() runs one frame in this order:
//   input, time, main-thread queue, first-run calls (Start), frame calls
//   (Update), routine resumption, late-frame calls (LateUpdate), drawing,
//   end-of-frame destruction.
// Destroying the engine quits: OnApplicationQuit, then every object is
// destroyed (OnDestroy), preferences are saved, and the per-engine state of
// every subsystem (engine/core/per_engine.h) is renewed so the next engine
// starts clean.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/application.h"
#include "engine/input/input.h"
#include "engine/jobs/worker_pool.h"
#include "engine/prefs/player_prefs.h"
#include "engine/scene/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/time/time.h"

namespace tessera::engine {

struct EngineConfig {
  std::string dataFolder;     // writable; created if missing; empty = no files
  std::string packageFolder;  // the installed package
  RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
  std::string systemLanguage = "ChineseSimplified";
  std::string version = "1.0.0";
  size_t workerThreads = 2;
};

class Engine {
 public:
  explicit Engine(EngineConfig config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine of this process; only one exists at a time.
  static Engine& Current();
  static Engine* TryCurrent();

  // Runs one frame that took `unscaledSeconds` of real time.
  void Step(float unscaledSeconds);
  // Pause/resume and focus changes, sent to every live component.
  void SetApplicationPaused(bool paused);
  void SetApplicationFocused(bool focused);

  // Scenes: a scene is a function that builds objects. LoadScene destroys
  // every root object not kept across scenes, then builds the new scene.
  void RegisterScene(std::string name, std::function<void(Engine&)> build);
  bool LoadScene(std::string_view name);
  const std::string& activeScene() const { return activeScene_; }

  Time& time() { return time_; }
  Application& application() { return application_; }
  PlayerPrefs& prefs() { return prefs_; }
  Input& input() { return input_; }
  WorkerPool& workers() { return workers_; }
  MainThreadQueue& mainThread() { return mainThread_; }
  ComponentRegistry& components() { return registry_; }
  const std::vector<std::shared_ptr<SceneObject>>& roots() const { return roots_; }

  // Called at the drawing point of each frame (the windowed player draws there).
  void SetDrawCallback(std::function<void()> draw) { draw_ = std::move(draw); }

 private:
  friend class SceneObject;
  friend class Component;

  void Adopt(std::shared_ptr<SceneObject> object, SceneObject* parent);
  void Register(Component* component);
  void QueueDestroy(Object* object);
  void DestroyQueued();
  void TearDown(SceneObject& object);
  void SqueezeTornDown(std::vector<std::shared_ptr<SceneObject>>& level);
  void DestroyComponent(Component& component);
  void CompactLive();
  void ForEachLive(const std::function<void(Component&)>& fn, bool requireStarted);
  static void Guard(const std::function<void()>& call);

  Application application_;
  PlayerPrefs prefs_;
  Time time_;
  Input input_;
  WorkerPool workers_;
  MainThreadQueue mainThread_;
  ComponentRegistry registry_;
  std::vector<std::shared_ptr<SceneObject>> roots_;
  std::vector<Component*> live_;               // creation order; null: destroyed
  size_t liveHoles_ = 0;                       // nulls in live_
  std::vector<std::weak_ptr<Object>> doomed_;  // destroyed this frame
  std::vector<std::pair<std::string, std::function<void(Engine&)>>> scenes_;
  std::string activeScene_;
  std::function<void()> draw_;
};

}  // namespace tessera::engine
