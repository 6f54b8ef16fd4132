#include "world/map2d.h"

#include <gtest/gtest.h>

#include "engine/scene/scene_object.h"
#include "world/box_collider.h"
#include "world/map2d_camera.h"
#include "world/map2d_effect_manager.h"
#include "world/map2d_tile.h"
#include "lua/lua_state.h"
#include "testing/log_capture.h"
#include "world/tests/map_world.h"

namespace tessera {
namespace {

using engine::Vector2;
using engine::Vector3;
using testing::MapWorld;

TEST(Map2DTest, LoadsTheBuiltMapAndAnswersGroundQueries) {
  MapWorld world;
  tessera::testing::LogCapture log;
  Map2D* map = world.LoadMap();
  EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
  EXPECT_TRUE(map->initDone);
  EXPECT_EQ(Map2D::CurrentMap(), map);
  EXPECT_EQ(map->xTile, 6);
  EXPECT_EQ(map->yTile, 4);
  EXPECT_FLOAT_EQ(map->width, 15.36f);
  EXPECT_FLOAT_EQ(map->height, 10.24f);
  EXPECT_EQ(map->xGrid, 48);
  EXPECT_EQ(map->yGrid, 32);
  EXPECT_FLOAT_EQ(map->graphSize, 0.32f);
  EXPECT_EQ(map->transform().position(), (Vector3{1.28f, 1.28f, 100}));
  // A collider over the whole map, for touches.
  auto* collider = map->sceneObject()->GetComponent<BoxCollider>();
  ASSERT_NE(collider, nullptr);
  EXPECT_TRUE(collider->Contains({0, 0, 0}));
  EXPECT_TRUE(collider->Contains({15.35f, 10.23f, 5}));
  EXPECT_FALSE(collider->Contains({15.4f, 5, 0}));
  EXPECT_FALSE(collider->Contains({5, -0.01f, 0}));

  struct Case {
    float x, y;
    bool walkable, transparent;
  } cases[] = {
      {2.0f, 0.3f, true, false},     // open ground
      {3.3f, 1.0f, false, false},    // the wall, column 10
      {3.3f, 8.2f, true, false},     // above the wall (row 25)
      {9.7f, 1.0f, false, false},    // a sky cell: walkable, tag 1, not ground
      {9.7f, 7.8f, true, false},     // ground above the sky strip (row 24)
      {1.0f, 1.0f, true, true},      // transparent block, column 3
      {0.7f, 0.7f, true, true},      // its first cell, column 2
      {1.58f, 1.58f, true, true},    // its far corner, column 4
      {1.61f, 1.0f, true, false},    // column 5
      {-0.1f, 1.0f, true, false},    // truncation toward zero: column 0
      {-0.32f, 1.0f, false, false},  // one cell left of the grid
      {15.4f, 1.0f, false, false},   // right of the grid
      {1.0f, 10.3f, false, false},   // above the grid
  };
  for (const Case& c : cases) {
    EXPECT_EQ(map->IsWalkable(c.x, c.y), c.walkable) << c.x << "," << c.y;
    EXPECT_EQ(map->IsTransparent(c.x, c.y), c.transparent) << c.x << "," << c.y;
  }
  EXPECT_EQ(map->World2GridPos({3.3f, 8.2f}), (Vector2{10, 25}));
  EXPECT_TRUE(map->IsWalkable(47, 31));
  EXPECT_FALSE(map->IsWalkable(48, 0));
  EXPECT_FALSE(map->IsWalkable(0, -1));
}

TEST(Map2DTest, LineTestsStopAtWallsAndSkyCells) {
  MapWorld world;
  Map2D* map = world.LoadMap();
  struct Case {
    Vector3 from, to;
    bool clear;
  } cases[] = {
      {{1, 1, 0}, {3, 1, 0}, true},          // up to the wall
      {{1, 1, 0}, {4, 1, 0}, false},         // through it
      {{1, 9, 0}, {6, 9, 0}, true},          // above it
      {{8, 1, 0}, {11, 1, 0}, false},        // across the sky strip
      {{3.3f, 1, 0}, {3.0f, 1, 0}, true},    // the start cell (a wall) is not tested
      {{1, 1, 0}, {3.3f, 1.1f, 0}, false},   // the end cell is
      {{1.0f, 1.0f, 0}, {1.1f, 1.1f, 0}, true},  // one cell, tested once
      {{1, 1, 0}, {20, 1, 0}, false},        // off the map
  };
  for (const Case& c : cases) {
    EXPECT_EQ(map->IsLinePath(c.from, c.to), c.clear) << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
  }
}

TEST(Map2DTest, TransferRectanglesIncludeTheirEdges) {
  MapWorld world;
  Map2D* map = world.LoadMap();
  struct Case {
    Vector2 at;
    int idx;
  } cases[] = {
      {{2, 2}, 3},       {{1.5f, 2}, 3},  {{2.5f, 2.25f}, 3}, {{2.51f, 2}, 0}, {{2, 1.74f}, 0},
      {{9, 7}, 5},       {{11, 9}, 5},    {{11.01f, 9}, 0},    {{0, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(map->GetPos2Transfer(c.at), c.idx) << c.at.x << "," << c.at.y;
  ASSERT_NE(map->GetTransferList(), nullptr);
  EXPECT_EQ(map->GetTransferList()->size(), 2u);
  ASSERT_NE(map->GetTransferEffectParent(), nullptr);
  EXPECT_EQ(map->GetTransferEffectParent()->name(), "tf");
}

TEST(Map2DTest, MissingFilesAreReportedAndLeaveTheMapEmpty) {
  MapWorld world;
  Map2D* first = world.LoadMap();
  tessera::testing::LogCapture log;

  Map2D* noNav = world.LoadMap(testing::MAP_NO_NAV);
  EXPECT_TRUE(log.Has("地图加载错误 Map2d/ConfigData/nav_2002.bytes"));
  EXPECT_FALSE(log.Has("加载Map2d/ConfigData/se_config_2002.bytes错误"));
  EXPECT_EQ(noNav->xGrid, 0);
  EXPECT_FALSE(noNav->IsWalkable(0.1f, 0.1f));
  EXPECT_EQ(noNav->xTile, 1);
  // The service keeps the first map's grid.
  EXPECT_TRUE(first->IsWalkable(1.0f, 1.0f));

  log.Clear();
  Map2D* none = world.LoadMap(4242);
  EXPECT_TRUE(log.Has("加载Map2d/ConfigData/se_config_4242.bytes错误"));
  EXPECT_TRUE(log.Has("地图加载错误 Map2d/ConfigData/nav_4242.bytes"));
  EXPECT_EQ(none->loadedTileCount(), 0);
  EXPECT_EQ(none->GetTransferList(), nullptr);
  EXPECT_EQ(none->GetPos2Transfer({2, 2}), 0);
  none->CallLateUpdate({1, 1, 0}, true);
  EXPECT_EQ(none->loadedTileCount(), 0);

  // Damaged files: the same messages, and the service keeps its grid.
  log.Clear();
  Map2D* damaged = world.LoadMap(testing::MAP_DAMAGED);
  EXPECT_TRUE(log.Has("加载Map2d/ConfigData/se_config_2003.bytes错误"));
  EXPECT_TRUE(log.Has("地图加载错误 Map2d/ConfigData/nav_2003.bytes"));
  EXPECT_EQ(damaged->mapConfig(), nullptr);
  EXPECT_EQ(damaged->xGrid, 0);
  EXPECT_TRUE(first->IsWalkable(1.0f, 1.0f));
}

TEST(Map2DTest, LoadAsyncCallsBackOneFrameAfterLoading) {
  MapWorld world;
  lua::LuaState lua;
  lua.DoString("calls = 0 function loaded() calls = calls + 1 end");
  auto* map = engine::SceneObject::Create("Map")->AddComponent<Map2D>();
  // All the loading happens as the routine starts; the callback one frame later.
  map->LoadAsync(testing::MAP_ID, {1, 1, 0}, lua.GetFunction("loaded"));
  EXPECT_TRUE(map->initDone);
  EXPECT_EQ(Map2D::CurrentMap(), map);
  lua.DoString("return calls");
  EXPECT_EQ(lua_tointeger(lua.L(), -1), 0);
  lua_pop(lua.L(), 1);
  world.engine().Step(0.02f);
  lua.DoString("return calls");
  EXPECT_EQ(lua_tointeger(lua.L(), -1), 1);
  lua_pop(lua.L(), 1);
  world.engine().Step(0.02f);  // once only
  lua.DoString("return calls");
  EXPECT_EQ(lua_tointeger(lua.L(), -1), 1);
  lua_pop(lua.L(), 1);
}

// The camera sees 2 x 4 units (half view 2 by 4 with orthographic size 2,
// aspect 2): windows are easy to count in 2.56-unit tiles.
TEST(Map2DTest, TileWindowsLoadAndRecycleTilesAsTheCameraMoves) {
  MapWorld world;
  Map2D* map = world.LoadMap(testing::MAP_ID, {1, 1, 0});
  // Entry load with the initial 5 x 5 half view: columns and rows 0 to 3.
  EXPECT_EQ(map->loadedTileCount(), 16);
  ASSERT_NE(map->tile(3, 3), nullptr);
  EXPECT_TRUE(map->tile(3, 3)->isDone());
  EXPECT_EQ(map->tile(3, 3)->sceneObject()->name(), "3_3");
  EXPECT_EQ(map->tile(3, 3)->sceneObject()->transform().localPosition(), (Vector3{7.68f, 7.68f, 0}));
  EXPECT_EQ(map->tile(3, 3)->texture()->width(), 256);
  EXPECT_EQ(map->tile(4, 0), nullptr);

  auto* target = engine::SceneObject::Create("Hero");
  target->transform().set_position({4, 2, 0});
  engine::Camera* camera = world.MakeCamera();
  auto* follow = camera->sceneObject()->AddComponent<Map2DCamera>();
  follow->SetCurMap(map);
  EXPECT_FLOAT_EQ(Map2D::cameraHalfWidth(), 4);
  EXPECT_FLOAT_EQ(Map2D::cameraHalfHeight(), 2);
  follow->isSmooth = false;
  follow->Follow(&target->transform());
  // Centre (4, 2): the load window is columns 0-3, rows 0-1; the 1.3 window
  // keeps rows 0-1 (y up to 4.6), and each pass drops one tile per column.
  EXPECT_EQ(follow->cacheTrans()->position(), (Vector3{4, 2, -10}));
  EXPECT_EQ(map->loadedTileCount(), 12);
  for (int pass = 0; pass < 3; ++pass) map->CallLateUpdate(follow->cacheTrans()->position(), true);
  EXPECT_EQ(map->loadedTileCount(), 8);
  EXPECT_EQ(Map2DTile::PooledCount(), 8u);

  // Moving right: the new columns come from the pool, the left ones go.
  target->transform().set_position({11, 2, 0});
  world.engine().Step(0.02f);
  follow->CallLateUpdate();
  EXPECT_EQ(follow->cacheTrans()->position(), (Vector3{11, 2, -10}));
  // Load window columns floor(7*100/256)=2 to 5; 1.3 window x in [5.8, 16.2]: columns 2 to 5.
  for (int pass = 0; pass < 3; ++pass) map->CallLateUpdate(follow->cacheTrans()->position(), true);
  EXPECT_EQ(map->tile(0, 0), nullptr);
  EXPECT_EQ(map->tile(1, 0), nullptr);
  for (int i = 2; i <= 5; ++i) {
    for (int j = 0; j <= 1; ++j) {
      ASSERT_NE(map->tile(i, j), nullptr) << i << "," << j;
      EXPECT_TRUE(map->tile(i, j)->isDone());
    }
  }
  EXPECT_EQ(map->loadedTileCount(), 8);
  const std::size_t pooled = Map2DTile::PooledCount();

  map->Release();
  EXPECT_TRUE(map->isReleased);
  EXPECT_EQ(Map2D::CurrentMap(), nullptr);
  EXPECT_EQ(Map2DTile::PooledCount(), pooled + 8);
  EXPECT_FALSE(Map2DTile::Holder()->activeSelf());
  // A released map streams nothing more.
  target->transform().set_position({2, 2, 0});
  follow->CallLateUpdate();
  EXPECT_EQ(Map2DTile::PooledCount(), pooled + 8);
}

TEST(Map2DTest, TheCameraStaysInsideTheMap) {
  MapWorld world;
  Map2D* map = world.LoadMap();
  auto* target = engine::SceneObject::Create("Hero");
  auto* follow = world.MakeCamera(2, 2)->sceneObject()->AddComponent<Map2DCamera>();
  EXPECT_EQ(Map2DCamera::Instance(), follow);
  follow->SetCurMap(map);
  EXPECT_FLOAT_EQ(follow->xMin, 4);
  EXPECT_FLOAT_EQ(follow->xMax, 15.36f - 4);
  EXPECT_FLOAT_EQ(follow->yMin, 2);
  EXPECT_FLOAT_EQ(follow->yMax, 10.24f - 2);
  struct Case {
    Vector3 at, camera;
  } corners[] = {
      {{0, 0, 0}, {4, 2, -10}},
      {{15.36f, 10.24f, 0}, {11.36f, 8.24f, -10}},
      {{0, 10.24f, 0}, {4, 8.24f, -10}},
      {{15, 0, 0}, {11.36f, 2, -10}},
      {{7, 5, 0}, {7, 5, -10}},
  };
  follow->isSmooth = false;
  follow->Follow(&target->transform());
  for (const Case& c : corners) {
    target->transform().set_position(c.at);
    follow->CallLateUpdate();
    follow->CallLateUpdate();  // ends the movement, stays put
    const Vector3 p = follow->cacheTrans()->position();
    EXPECT_NEAR(p.x, c.camera.x, 1e-4) << c.at.x << "," << c.at.y;
    EXPECT_NEAR(p.y, c.camera.y, 1e-4) << c.at.x << "," << c.at.y;
  }
}

TEST(Map2DTest, SmoothFollowRampsUpToItsDamping) {
  MapWorld world;
  Map2D* map = world.LoadMap();
  auto* target = engine::SceneObject::Create("Hero");
  target->transform().set_position({5, 5, 0});
  auto* follow = world.MakeCamera(2, 2)->sceneObject()->AddComponent<Map2DCamera>();
  follow->SetCurMap(map);
  follow->Follow(&target->transform());
  follow->damping = 10;
  target->transform().set_position({11, 5, 0});
  world.engine().Step(0.05f);
  follow->CallLateUpdate();  // first frame of a movement at full speed: 0.5
  EXPECT_NEAR(follow->cacheTrans()->position().x, 5.5f, 1e-4);
  EXPECT_NEAR(follow->lastCachePos.x, 5, 1e-4);
  world.engine().Step(0.05f);
  follow->CallLateUpdate();  // ramp 0.05 / 0.1: 0.25
  EXPECT_NEAR(follow->cacheTrans()->position().x, 5.75f, 1e-4);
  for (int i = 0; i < 40; ++i) {
    world.engine().Step(0.05f);
    follow->CallLateUpdate();
  }
  EXPECT_NEAR(follow->cacheTrans()->position().x, 11, 0.1);
  follow->Reset();
  EXPECT_EQ(follow->target(), nullptr);
  EXPECT_FALSE(follow->followTarget);
}

TEST(Map2DTest, EffectsLoadWhenFirstSeenAndFollowTheirArea) {
  MapWorld world;
  Map2D* map = world.LoadMap();
  engine::Camera* camera = world.MakeCamera(2, 2);
  Map2DEffectManager* effects = map->effectManager();
  ASSERT_NE(effects, nullptr);
  ASSERT_EQ(effects->bgList().size(), 1u);
  ASSERT_EQ(effects->fgList().size(), 1u);
  EXPECT_EQ(engine::SceneObject::Find("MapEffect1001"), effects->mapEffectGo());
  Map2DEffect& water = *effects->bgList()[0];
  Map2DEffect& smoke = *effects->fgList()[0];
  // No area: loaded with the map, far from the view.
  camera->transform().set_position({30, 30, -10});
  world.Run([&] { return water.effectShowGo() != nullptr; }, 50);
  ASSERT_NE(water.effectShowGo(), nullptr);
  EXPECT_EQ(water.effectGo()->name(), "water");
  EXPECT_EQ(water.effectShowGo()->name(), "show");
  EXPECT_EQ(water.effectGo()->transform().position(), (Vector3{1, 1, Map2DEffectManager::BG_Z}));
  EXPECT_FALSE(smoke.isLoaded());

  camera->transform().set_position({12, 8, -10});
  ASSERT_TRUE(world.Run([&] { return smoke.effectShowGo() != nullptr; }, 50));
  EXPECT_TRUE(smoke.effectShowGo()->activeSelf());
  engine::SceneObject* shown = smoke.effectShowGo();
  camera->transform().set_position({1, 1, -10});
  world.Run([&] { return !shown->activeSelf(); }, 5);
  EXPECT_FALSE(shown->activeSelf());
  camera->transform().set_position({12, 8, -10});
  world.Run([&] { return shown->activeSelf(); }, 5);
  EXPECT_TRUE(shown->activeSelf());
  EXPECT_EQ(smoke.effectShowGo(), shown);  // loaded once

  map->Release();
  EXPECT_EQ(engine::SceneObject::Find("MapEffect1001"), nullptr);
}

}  // namespace
}  // namespace tessera
