/*
 * Checks how the manager obtains and configures the single path service: it creates an object for
 * it, or adopts a component already in the scene. Each test builds its own Engine first, because
 * the manager and the active service belong to the running engine and vanish with it.
 */
#include "world/astar_path_manager.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "testing/log_capture.h"

namespace tessera {
namespace {

using pathfinding::Heuristic;
using pathfinding::SearchAlgorithm;

TEST(AstarPathManagerTest, CreatesTheServiceObjectOnceWithItsSettings) {
  engine::Engine engine;
  tessera::testing::LogCapture log;
  AstarPathManager* manager = AstarPathManager::CreateInstance();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(AstarPathManager::Instance(), manager);
  AstarPath* path = manager->astarPath();
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->sceneObject()->name(), "AstarPath");
  EXPECT_TRUE(path->sceneObject()->keptAcrossScenes());
  EXPECT_EQ(AstarPath::active(), path);
  EXPECT_EQ(path->Settings().heuristic, Heuristic::Manhattan);
  EXPECT_EQ(path->Settings().algorithm, SearchAlgorithm::JumpPoint);
  EXPECT_EQ(path->Settings().maxFrameTime, std::chrono::milliseconds(10));
  EXPECT_EQ(path->logPathResults, AstarPath::PathLog::None);
  EXPECT_FALSE(path->showGraphs);
  EXPECT_EQ(path->debugMode, AstarPath::GraphDebugMode::Tags);

  // A second creation is refused and leaves the first manager as it is.
  path->Settings().heuristic = Heuristic::Euclidean;
  EXPECT_EQ(AstarPathManager::CreateInstance(), manager);
  EXPECT_EQ(log.Errors(), std::vector<std::string>{"AstarPathManager.Instance already exist"});
  // Euclidean was set by hand after the first creation, so finding Manhattan here would mean the
  // refused call had applied the set-up again.
  EXPECT_EQ(path->Settings().heuristic, Heuristic::Euclidean);
  EXPECT_EQ(engine::SceneObject::Find("AstarPath"), path->sceneObject());
}

TEST(AstarPathManagerTest, AdoptsTheComponentAlreadyInTheScene) {
  engine::Engine engine;
  auto* holder = engine::SceneObject::Create("Level");
  auto* child = engine::SceneObject::Create("Pathing", holder);
  // The component sits on a child under another name, so adoption has to find it by type, not by
  // the object name \"AstarPath\".
  AstarPath* existing = child->AddComponent<AstarPath>();
  AstarPathManager* manager = AstarPathManager::CreateInstance();
  EXPECT_EQ(manager->astarPath(), existing);
  // No second service object was made, yet the adopted component still receives the manager's
  // settings, as the next check shows.
  EXPECT_EQ(engine::SceneObject::Find("AstarPath"), nullptr);
  EXPECT_EQ(existing->Settings().algorithm, SearchAlgorithm::JumpPoint);
}

TEST(AstarPathManagerTest, EachEngineStartsWithoutAManager) {
  {
    // The inner scope destroys the first engine before the second is built, so a manager kept in a
    // plain static would still be visible below.
    engine::Engine engine;
    AstarPathManager::CreateInstance();
    ASSERT_NE(AstarPathManager::Instance(), nullptr);
  }
  engine::Engine engine;
  EXPECT_EQ(AstarPathManager::Instance(), nullptr);
  EXPECT_EQ(AstarPath::active(), nullptr);
}

}  // namespace
}  // namespace tessera
