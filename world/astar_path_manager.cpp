/*
 * Finds or creates the AstarPath component, gives it fixed search settings and hands it out
 * through a manager. CreateInstance fills a per-engine slot that Instance reads, so Instance
 * returns null until CreateInstance has run for that engine. A further call leaves both the slot
 * and the settings as they are.
 */
#include "world/astar_path_manager.h"

#include <chrono>
#include <functional>

#include "engine/core/per_engine.h"
#include "engine/engine.h"
#include "logging/game_debug.h"

namespace tessera {
namespace {

struct ManagerSlot {
  std::unique_ptr<AstarPathManager> instance;
};

std::unique_ptr<AstarPathManager>& Slot() { return engine::PerEngine<ManagerSlot>().instance; }

AstarPath* FindInScene(const engine::Engine& engine) {
  const std::function<AstarPath*(const engine::SceneObject&)> find = [&](const engine::SceneObject& object) {
    // A destroyed object hides its whole subtree, so a path component below it is not adopted. An
    // object is tested before its children, and the first match in root order wins.
    if (object.IsDestroyed()) return static_cast<AstarPath*>(nullptr);
    if (auto* path = object.GetComponent<AstarPath>()) return path;
    for (const auto& child : object.children()) {
      if (auto* path = find(*child)) return path;
    }
    return static_cast<AstarPath*>(nullptr);
  };
  for (const auto& root : engine.roots()) {
    if (auto* path = find(*root)) return path;
  }
  return nullptr;
}

}  // namespace

AstarPathManager* AstarPathManager::Instance() { return Slot().get(); }

AstarPathManager* AstarPathManager::CreateInstance() {
  auto& slot = Slot();
  if (slot) {
    GameDebug::LogError("AstarPathManager.Instance already exist");
    return slot.get();
  }
  AstarPath* path = FindInScene(engine::Engine::Current());
  if (!path) {
    auto* object = engine::SceneObject::Create("AstarPath");
    object->DontDestroyOnLoad();
    path = object->AddComponent<AstarPath>();
  }
  // An adopted component is configured like a new one, so these values replace whatever the scene
  // had set.
  pathfinding::PathServiceSettings& settings = path->Settings();
  settings.heuristic = pathfinding::Heuristic::Manhattan;
  settings.algorithm = pathfinding::SearchAlgorithm::JumpPoint;
  settings.maxFrameTime = std::chrono::milliseconds(10);
  path->logPathResults = AstarPath::PathLog::None;
  path->showGraphs = false;
  path->debugMode = AstarPath::GraphDebugMode::Tags;
  slot = std::make_unique<AstarPathManager>();
  slot->_astarPath = path;
  return slot.get();
}

}  // namespace tessera
