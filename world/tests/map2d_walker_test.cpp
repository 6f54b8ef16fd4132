/*
 * Drives Map2DWalker through whole walks on a real loaded map and checks where it ends, what it
 * avoids and which Lua callbacks it makes. A test places a walker, hooks its start and end
 * callbacks to Lua functions that append to the shared table calls, then steps the engine until a
 * condition holds. What is checked straight after WalkTo, with no frame in between, is the work of
 * the call itself. Later tests cover followers, fading on transparent cells and the visibility
 * events of WalkerEventHandler.
 */
#include "world/map2d_walker.h"

#include <gtest/gtest.h>

#include "assets/global_event_hanlder.h"
#include "engine/render/shader.h"
#include "lua/lua_state.h"
#include "testing/log_capture.h"
#include "world/tests/map_world.h"
#include "world/walker_event_handler.h"

namespace tessera {
namespace {

using engine::Vector3;

// googletest builds a new fixture for each test, so the engine, the map and the calls table start
// afresh and no callback record carries over.
class Map2DWalkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    map = world.LoadMap();
    lua.DoString(R"(
      calls = {}
      function started() calls[#calls + 1] = "start" end
      function ended() calls[#calls + 1] = "end" end)");
  }
  // The map ID has to match the loaded map: under another ID the walker's depth and opacity are
  // left alone, as the fading test shows.
  Map2DWalker* MakeWalker(Vector3 at, const std::string& name = "Hero") {
    auto* go = engine::SceneObject::Create(name);
    go->transform().set_position(at);
    auto* walker = go->AddComponent<Map2DWalker>();
    walker->SetMapID(testing::MAP_ID);
    return walker;
  }
  // Call this before WalkTo, because a straight walk reports its start inside that call.
  void Listen(Map2DWalker* walker) {
    walker->SetWalkStartCallback(lua.GetFunction("started"));
    walker->SetWalkEndCallback(lua.GetFunction("ended"));
  }
  // One joined string checks order and count together: a single complete walk gives "start,end".
  // The text is copied before the pop, since Lua may collect the string once it has left the
  // stack.
  std::string Calls() {
    lua.DoString("return table.concat(calls, ',')");
    std::string s = lua_tostring(lua.L(), -1);
    lua_pop(lua.L(), 1);
    return s;
  }
  Vector3 At(const Map2DWalker* w) const { return w->moveTransform()->position(); }
  bool Walked(Map2DWalker* w) {
    return world.Run([&] { return Calls().ends_with("end") && !w->isPathing; });
  }

  testing::MapWorld world;
  lua::LuaState lua;
  Map2D* map = nullptr;
};

TEST_F(Map2DWalkerTest, SearchedWalkGoesAroundTheWallAndEndsOnTheTargetCell) {
  Map2DWalker* hero = MakeWalker({1, 1, 0});
  Listen(hero);
  hero->WalkTo(5, 1, true);  // across the wall: a search
  // A searched walk has no line path and reports no start until the search answers, unlike the
  // straight walk in the next test.
  EXPECT_TRUE(hero->linePath().empty());
  EXPECT_EQ(Calls(), "");
  bool crossedWall = false;
  float highest = 0;
  ASSERT_TRUE(world.Run([&] {
    const Vector3 p = At(hero);
    // Waypoints count as reached within 0.5 units, so the walker may cut
    // the corner of the wall's top cell, never through the wall.
    highest = std::max(highest, p.y);
    // Column 10 spans x from 3.2 to 3.52 and the wall ends at y = 25 * 0.32 = 8. The limit 7.36 is
    // the foot of row 23, so only a cut through the top two wall rows is tolerated.
    if (map->World2GridPos({p.x, p.y}).x == 10 && p.y < 7.36f) crossedWall = true;
    return Calls() == "start,end";
  }));
  EXPECT_FALSE(crossedWall);
  // The first open row is 25, centred at 25.5 * 0.32 = 8.16. Turning 0.5 short of it still reaches
  // 7.66.
  EXPECT_GT(highest, 7.5f);
  // 5 / 0.32 = 15.6 and 1 / 0.32 = 3.1, rounded down to cell (15, 3).
  EXPECT_EQ(map->World2GridPos({At(hero).x, At(hero).y}), (engine::Vector2{15, 3}));
  EXPECT_NEAR(At(hero).x, 5, 0.011);
  EXPECT_NEAR(At(hero).y, 1, 0.011);
  // Depth from the height on the map.
  EXPECT_NEAR(At(hero).z, At(hero).y / map->height * 100, 1e-3);
  EXPECT_TRUE(hero->GetPath().empty());
  EXPECT_FALSE(hero->isPathing);
}

TEST_F(Map2DWalkerTest, StraightWalkWhenTheLineIsClear) {
  Map2DWalker* hero = MakeWalker({1, 1, 0});
  Listen(hero);
  hero->WalkTo(3, 2, true);
  EXPECT_EQ(Calls(), "start");
  ASSERT_EQ(hero->linePath().size(), 1u);
  EXPECT_EQ(hero->GetWayPoint(), (Vector3{3, 2, 0}));
  // 2.4 units per second in frames of 0.5 s: 1.2 per frame, never past.
  world.engine().Step(0.5f);
  // z is left out of the distance because the walker's depth changes with y.
  const float moved = (Vector3{At(hero).x, At(hero).y, 0} - Vector3{1, 1, 0}).Magnitude();
  EXPECT_NEAR(moved, 1.2f, 1e-4);
  // The way is sqrt(5) = 2.236 long, so about 1.036 remains. That is less than a full frame's 1.2,
  // and the step has to stop on the target.
  world.engine().Step(0.5f);
  EXPECT_NEAR(At(hero).x, 3, 1e-4);
  EXPECT_NEAR(At(hero).y, 2, 1e-4);
  world.engine().Step(0.5f);
  EXPECT_EQ(Calls(), "start,end");
  // The model turned toward its travel, about its vertical axis only.
  const Vector3 euler = hero->rotateTransform()->localEulerAngles();
  EXPECT_NEAR(euler.x, 0, 1e-3);
  EXPECT_NEAR(euler.z, 0, 1e-3);
  EXPECT_GT(euler.y, 1);
}

TEST_F(Map2DWalkerTest, ArrivesWithoutMovingWhenAlreadyThere) {
  Map2DWalker* hero = MakeWalker({2, 2, 0});
  Listen(hero);
  // The target is 0.005 units away. Both callbacks still come, so a script waiting for the end is
  // not left hanging, but the position stays untouched.
  hero->WalkTo(2.005f, 2, true);
  world.engine().Step(0.02f);
  EXPECT_EQ(Calls(), "start,end");
  EXPECT_FLOAT_EQ(At(hero).x, 2);
}

TEST_F(Map2DWalkerTest, GroundWalkersKeepOffSkyCellsFlyersCross) {
  Map2DWalker* hero = MakeWalker({9.0f, 1, 0});
  Listen(hero);
  float highest = 0;
  bool onSky = false;
  hero->WalkTo(10.5f, 1, true);
  ASSERT_TRUE(world.Run([&] {
    const Vector3 p = At(hero);
    highest = std::max(highest, p.y);
    // Column 30 spans x from 9.6 to 9.92 and its sky cells end at y = 24 * 0.32 = 7.68. The limit
    // 7.04, the foot of row 22, leaves room for cutting the corner.
    if (map->World2GridPos({p.x, p.y}).x == 30 && p.y < 7.04f) onSky = true;
    return Calls() == "start,end";
  }, 1000));
  EXPECT_FALSE(onSky);
  EXPECT_GT(highest, 7.2f);  // round the top of the strip

  Map2DWalker* bird = MakeWalker({9.0f, 1, 0}, "Bird");
  bird->SetPathMode(1);
  bird->WalkTo(10.5f, 1, true);  // the line test is for ground: a search
  float birdHighest = 0;
  ASSERT_TRUE(world.Run([&] {
    birdHighest = std::max(birdHighest, At(bird).y);
    // Run tests this before the first frame, so the position is checked as well: a bird that has
    // not set off must not pass for one that has arrived.
    return bird->isPathing == false && std::abs(At(bird).x - 10.5f) < 0.02f;
  }));
  EXPECT_LT(birdHighest, 1.5f);
}

TEST_F(Map2DWalkerTest, AFailedSearchCallsNothing) {
  Map2DWalker* hero = MakeWalker({1, 1, 0});
  Listen(hero);
  hero->WalkTo(5, 1, false);
  // No frame runs between WalkTo and this reload, so the search has not been answered yet.
  world.LoadMap();  // replacing the graphs fails the search in flight
  world.Run([] { return false; }, 20);
  EXPECT_EQ(Calls(), "");
  EXPECT_FALSE(hero->isPathing);
}

TEST_F(Map2DWalkerTest, AFollowerTrailsItsLeaderAtItsDistance) {
  Map2DWalker* leader = MakeWalker({1, 9, 0}, "Leader");
  Map2DWalker* pet = MakeWalker({1, 8.5f, 0}, "Pet");
  Listen(pet);
  pet->Follow(leader, 1.0f);
  EXPECT_TRUE(pet->isFollowing);
  leader->WalkTo(8, 9, true);
  ASSERT_TRUE(world.Run([&] { return !leader->isPathing && At(leader).x > 7.9f; }));
  // The condition never holds, so this simply runs 100 frames of 0.02 s: two seconds for the pet
  // to close up and stop.
  world.Run([] { return false; }, 100);
  const float gap = (Vector3{At(pet).x, At(pet).y, 0} - Vector3{8, 9, 0}).Magnitude();
  EXPECT_NEAR(gap, 1.0f, 0.15f);
  EXPECT_LT(At(pet).x, 8);  // behind the leader, who faces +x
  // The pet may stop and start again on the way, so only the first and last records are fixed.
  EXPECT_TRUE(Calls().starts_with("start"));
  EXPECT_TRUE(Calls().ends_with("end"));

  // A chain back to itself is refused.
  tessera::testing::LogCapture log;
  // The pet already follows the leader, so accepting this would close a loop. One logged error and
  // a null followWalker are expected instead.
  leader->Follow(pet, 1.0f);
  EXPECT_EQ(log.Errors(), std::vector<std::string>{"follow的链表上包含自己"});
  EXPECT_EQ(leader->followWalker(), nullptr);
  pet->Follow(nullptr, 0);
  EXPECT_FALSE(pet->isFollowing);
}

TEST_F(Map2DWalkerTest, AWalkerKeepingItsPictureFacingTheCameraLeavesItUnturnedAndIsStillTrailed) {
  Map2DWalker* leader = MakeWalker({1, 9, 0}, "Leader");
  Map2DWalker* pet = MakeWalker({1, 8.5f, 0}, "Pet");
  leader->keepFacingCamera = true;
  pet->Follow(leader, 1.0f);
  leader->WalkTo(8, 9, true);
  ASSERT_TRUE(world.Run([&] { return !leader->isPathing && At(leader).x > 7.9f; }));
  world.Run([] { return false; }, 100);
  // With the leader's rotation left at identity, the pet cannot take the direction of travel from
  // it, yet it must still end up behind.
  EXPECT_EQ(leader->rotateTransform()->localRotation(), engine::Quaternion{}) << "the picture still faces the camera";
  EXPECT_LT(At(pet).x, 8) << "behind the leader, who goes +x";
  const float gap = (Vector3{At(pet).x, At(pet).y, 0} - Vector3{8, 9, 0}).Magnitude();
  EXPECT_NEAR(gap, 1.0f, 0.15f);
}

TEST_F(Map2DWalkerTest, ChainsMoveAtTheHeadsSpeed) {
  Map2DWalker* head = MakeWalker({1, 8, 0}, "C");
  Map2DWalker* middle = MakeWalker({1, 7, 0}, "B");
  Map2DWalker* tail = MakeWalker({1, 6, 0}, "A");
  head->moveSpeed = 1;
  middle->moveSpeed = 50;
  tail->moveSpeed = 50;
  middle->Follow(head, 0.5f);
  tail->Follow(middle, 0.5f);
  head->WalkTo(6, 8, true);
  for (int i = 0; i < 30; ++i) {
    const Vector3 before = At(tail);
    world.engine().Step(0.1f);
    const float step = (Vector3{At(tail).x, At(tail).y, 0} - Vector3{before.x, before.y, 0}).Magnitude();
    // At the head's speed of 1, with a margin of 1.3, a frame of 0.1 s allows 0.13 units. The
    // tail's own speed of 50 would allow 5.
    EXPECT_LE(step, 1 * 1.3f * 0.1f + 1e-4);
  }
  EXPECT_GT(At(tail).x, 1.5f);
}

TEST_F(Map2DWalkerTest, FadesOnTransparentCellsOfItsOwnMap) {
  auto material = std::make_shared<engine::Material>(std::make_shared<engine::Shader>("Game/Character"));
  Map2DWalker* hero = MakeWalker({2, 0.3f, 0});
  hero->AddAlphaMaterial(material);
  hero->AddAlphaMaterial(material);
  world.engine().Step(0.02f);
  EXPECT_EQ(material->GetColor("_ColorAlpha").a, 1.0f);
  // (1, 1.2) lies in cell (3, 3), inside the block of columns and rows 2 to 4.
  hero->moveTransform()->set_position({1, 1.2f, 0});  // transparent block
  world.engine().Step(0.02f);
  EXPECT_EQ(material->GetColor("_ColorAlpha"), (engine::Color{1, 1, 1, 0.5f}));
  EXPECT_NEAR(At(hero).z, 1.2f / 10.24f * 100, 1e-3);

  // On another map: z and opacity stay as they are.
  hero->SetMapID(2);
  hero->moveTransform()->set_position({5, 5, 33});
  world.engine().Step(0.02f);
  EXPECT_EQ(At(hero).z, 33);
  EXPECT_EQ(material->GetColor("_ColorAlpha").a, 0.5f);

  hero->SetIgnoreUpdateTransparent(true);
  // Back on its own map the walker stands at (5, 5), an opaque cell, so without the ignore flag
  // the opacity would return to 1.
  hero->SetMapID(testing::MAP_ID);
  world.engine().Step(0.02f);
  EXPECT_EQ(material->GetColor("_ColorAlpha").a, 0.5f);
  // The material was added twice, yet after one removal SetTransparent(0.25) must leave it at 0.5.
  hero->DelAlphaMaterial(material.get());
  hero->SetTransparent(0.25f);
  EXPECT_EQ(material->GetColor("_ColorAlpha").a, 0.5f);
}

TEST_F(Map2DWalkerTest, VisibilityChangesReachTheGlobalEventFunction) {
  lua.DoString(R"(
    seen = {}
    function onEvent(id, visible) seen[#seen + 1] = id .. "=" .. tostring(visible) end)");
  GlobalEventHanlder::SetCallback(lua.GetFunction("onEvent"));
  engine::Camera* camera = world.MakeCamera(2, 2);  // sees x in [-4, 4], y in [-2, 2]
  Map2DWalker* hero = MakeWalker({4.3f, 0, 0});
  auto* watch = hero->sceneObject()->AddComponent<WalkerEventHandler>();
  watch->StartCheckVisible(7, 1.1f, camera);  // window [-0.1, 1.1]: x up to 4.8
  EXPECT_FLOAT_EQ(watch->minX, -0.1f);
  EXPECT_TRUE(watch->isVisible);
  // The viewport x is (4.9 + 4) / 8 = 1.1125, just past 1.1. The second frame checks that an
  // unchanged state is not reported again.
  hero->moveTransform()->set_position({4.9f, 0, 0});
  world.engine().Step(0.02f);
  world.engine().Step(0.02f);
  hero->moveTransform()->set_position({0, 0, 0});
  world.engine().Step(0.02f);
  // A disabled camera counts as seeing nothing, which gives the last "7=false". Enabling it after
  // StopCheckVisible must add no event.
  camera->set_enabled(false);
  world.engine().Step(0.02f);
  watch->StopCheckVisible();
  camera->set_enabled(true);
  world.engine().Step(0.02f);
  lua.DoString("return table.concat(seen, ',')");
  EXPECT_STREQ(lua_tostring(lua.L(), -1), "7=true,7=false,7=true,7=false");
  lua_pop(lua.L(), 1);
  EXPECT_EQ(watch->eventid, -1);
  EXPECT_EQ(watch->gameCamera(), nullptr);
}

}  // namespace
}  // namespace tessera
