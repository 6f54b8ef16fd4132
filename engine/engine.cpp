/*
 * Owns the scene roots and the list of live components and drives them: Step starts, updates and
 * resumes components, draws, and then carries out the queued destruction. Destroying has two
 * stages, a request that queues a weak reference and a later pass that runs the callbacks and
 * removes objects from their lists. Component callbacks go through Guard, so an exception is
 * logged and the rest of the pass goes on. One engine may exist at a time, and its destructor ends
 * by renewing the per-engine state.
 */
#include "engine/engine.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "engine/core/per_engine.h"
#include "engine/core/work_mark.h"
#include "engine/log/engine_log.h"

namespace tessera::engine {
namespace {

Engine* current = nullptr;

std::string PrefsPath(const EngineConfig& config) {
  if (config.dataFolder.empty()) return {};
  return (std::filesystem::path(config.dataFolder) / "prefs.json").string();
}

Application::Config AppConfig(const EngineConfig& c) {
  return {c.dataFolder, c.packageFolder, c.platform, c.systemLanguage, c.version};
}

}  // namespace

Engine::Engine(EngineConfig config)
    : application_(AppConfig(config)), prefs_(PrefsPath(config)), workers_(config.workerThreads) {
  // Thrown before current is changed, and a constructor that throws runs no destructor, so the
  // existing engine stays current.
  if (current) throw std::logic_error("an Engine already exists in this process");
  current = this;
  WorkMark::RaiseAll();
}

Engine::~Engine() {
  application_.BeginQuitting();
  ForEachLive([](Component& c) { c.OnApplicationQuit(); }, false);
  // Done for the roots before the first teardown, so OnDestroy callbacks do not take objects still
  // waiting their turn for live ones.
  for (auto& root : roots_) root->MarkTreeDestroyed();
  // Later roots first, so services made by earlier objects outlive their users.
  auto roots = roots_;
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) TearDown(**it);
  SqueezeTornDown(roots_);
  DestroyQueued();
  roots_.clear();
  prefs_.Save();
  // Workers finish first, so that main-thread work they queue is still drained.
  workers_.WaitIdle();
  mainThread_.Drain();
  // current is still set, so destructors of per-engine state can call Current().
  RenewEngineState();
  current = nullptr;
}

Engine& Engine::Current() {
  if (!current) throw std::logic_error("no Engine exists");
  return *current;
}

Engine* Engine::TryCurrent() { return current; }

void Engine::Guard(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    if (auto* traced = dynamic_cast<const TracedError*>(&e)) {
      // A traced error (a script's) speaks for itself: no C++ type name before it.
      EngineLog::Write(LogKind::Exception, e.what(), traced->stackTrace());
    } else {
      EngineLog::LogException(e);
    }
  } catch (...) {
    EngineLog::Write(LogKind::Exception, "unknown exception", CurrentStackTrace());
  }
}

void Engine::Adopt(std::shared_ptr<SceneObject> object, SceneObject* parent) {
  // A null or destroyed parent makes the object a root.
  if (parent && !parent->IsDestroyed()) {
    object->parent_ = parent;
    parent->children_.push_back(std::move(object));
  } else {
    roots_.push_back(std::move(object));
  }
}

void Engine::Register(Component* component) {
  // The index lets DestroyComponent empty the slot without a search.
  component->liveIndex_ = live_.size();
  live_.push_back(component);
}

void Engine::ForEachLive(const std::function<void(Component&)>& fn, bool requireStarted) {
  // Components added during the pass are not visited until the next pass.
  size_t count = live_.size();
  for (size_t i = 0; i < count; ++i) {
    Component* c = live_[i];
    // Null slots are left by components destroyed since the last compaction.
    if (!c || !c->isActiveAndEnabled() || (requireStarted && !c->started_)) continue;
    Guard([&] { fn(*c); });
  }
}

void Engine::Step(float unscaledSeconds) {
  input_.BeginFrame();
  time_.BeginFrame(unscaledSeconds);
  mainThread_.Drain();

  size_t count = live_.size();
  for (size_t i = 0; i < count; ++i) {
    Component* c = live_[i];
    if (!c || c->started_ || !c->awoken_ || !c->isActiveAndEnabled()) continue;
    // Set before the call, so a Start that throws is not run again next frame.
    c->started_ = true;
    Guard([c] { c->Start(); });
  }
  ForEachLive([](Component& c) { c.Update(); }, true);
  // Routines resume even on components that have not started, unlike Update and LateUpdate.
  ForEachLive([](Component& c) { c.ResumeRoutines(); }, false);
  ForEachLive([](Component& c) { c.LateUpdate(); }, true);
  if (draw_) Guard(draw_);
  DestroyQueued();
}

void Engine::SetApplicationPaused(bool paused) {
  ForEachLive([paused](Component& c) { c.OnApplicationPause(paused); }, false);
}

void Engine::SetApplicationFocused(bool focused) {
  ForEachLive([focused](Component& c) { c.OnApplicationFocus(focused); }, false);
}

void Engine::RegisterScene(std::string name, std::function<void(Engine&)> build) {
  std::erase_if(scenes_, [&](const auto& s) { return s.first == name; });
  scenes_.emplace_back(std::move(name), std::move(build));
}

bool Engine::LoadScene(std::string_view name) {
  auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](const auto& s) { return s.first == name; });
  if (it == scenes_.end()) {
    EngineLog::LogError("Scene '" + std::string(name) + "' is not registered");
    return false;
  }
  auto roots = roots_;
  for (auto& root : roots) {
    if (!root->keepAcrossScenes_) SceneObject::Destroy(root.get());
  }
  DestroyQueued();
  activeScene_ = it->first;
  // Runs from a copy, so build may register scenes without destroying the function it is running
  // in.
  auto build = it->second;
  build(*this);
  return true;
}

void Engine::QueueDestroy(Object* object) { doomed_.push_back(object->weak_from_this()); }

void Engine::DestroyComponent(Component& c) {
  c.StopAllRoutines();
  // Each flag is cleared before its callback, so a nested destroy does not repeat it. OnDestroy
  // goes only to components that were awoken.
  if (c.effectiveEnabled_) {
    c.effectiveEnabled_ = false;
    Guard([&] { c.OnDisable(); });
  }
  if (c.awoken_) {
    c.awoken_ = false;
    Guard([&] { c.OnDestroy(); });
  }
  if (c.liveIndex_ != Component::NOT_LIVE) {
    // Emptied and not erased, so the indices stored in other components stay right until
    // CompactLive renumbers them.
    live_[c.liveIndex_] = nullptr;
    c.liveIndex_ = Component::NOT_LIVE;
    ++liveHoles_;
  }
}

// Destroys the object's components and its subtree. Each list that held a
// torn-down object is squeezed once afterwards, not searched per object,
// so tearing down N objects costs O(N).
void Engine::TearDown(SceneObject& object) {
  if (object.tornDown_) return;
  object.tornDown_ = true;
  // The copy keeps the components alive and the loop valid if OnDestroy changes the list.
  auto components = object.components_;
  for (auto it = components.rbegin(); it != components.rend(); ++it) DestroyComponent(**it);
  auto children = object.children_;
  for (auto& child : children) TearDown(*child);
  SqueezeTornDown(object.children_);
}

void Engine::SqueezeTornDown(std::vector<std::shared_ptr<SceneObject>>& level) {
  std::erase_if(level, [](const std::shared_ptr<SceneObject>& o) {
    if (!o->tornDown_) return false;
    // Others may still hold the object, and its raw parent pointer must not outlast the parent.
    o->parent_ = nullptr;
    return true;
  });
}

// Closes the holes in place and keeps the order: A, null, B becomes A, B, and B's index goes from
// 2 to 1. kept never passes the slot being read, so nothing unread is overwritten.
void Engine::CompactLive() {
  if (liveHoles_ == 0) return;
  size_t kept = 0;
  for (Component* c : live_) {
    if (!c) continue;
    c->liveIndex_ = kept;
    live_[kept++] = c;
  }
  live_.resize(kept);
  liveHoles_ = 0;
}

void Engine::DestroyQueued() {
  // OnDestroy may destroy further objects; keep going until none are left.
  while (!doomed_.empty()) {
    // Emptying doomed_ first puts objects destroyed by callbacks into the next batch, so they do
    // not disturb this loop.
    auto batch = std::exchange(doomed_, {});
    bool rootsTouched = false;
    std::vector<std::shared_ptr<SceneObject>> parentsTouched;
    for (auto& weak : batch) {
      auto object = weak.lock();
      if (!object) continue;
      if (auto* so = dynamic_cast<SceneObject*>(object.get())) {
        // Already torn down with its parent, or queued twice.
        if (so->tornDown_) continue;
        TearDown(*so);
        if (SceneObject* parent = so->parent_) {
          // The exchange yields true when the parent is already listed, so each parent is squeezed
          // once per batch.
          if (!std::exchange(parent->squeezePending_, true)) {
            parentsTouched.push_back(std::static_pointer_cast<SceneObject>(parent->shared_from_this()));
          }
        } else {
          rootsTouched = true;
        }
      } else if (auto* c = dynamic_cast<Component*>(object.get())) {
        DestroyComponent(*c);
        if (SceneObject* owner = c->owner_) {
          std::erase_if(owner->components_, [c](const auto& p) { return p.get() == c; });
        }
      }
    }
    for (auto& parent : parentsTouched) {
      parent->squeezePending_ = false;
      SqueezeTornDown(parent->children_);
    }
    if (rootsTouched) SqueezeTornDown(roots_);
  }
  CompactLive();
}

}  // namespace tessera::engine
