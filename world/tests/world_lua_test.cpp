// The maps and walkers as scripts use them: a real Lua state with the
// engine and world bindings, on the map built by the authoring tool.

#include "world/world_lua.h"

#include <gtest/gtest.h>

#include "assets/global_event_hanlder.h"
#include "lua/engine_bindings/engine_bindings.h"
#include "lua/lua_binding.h"
#include "world/map2d_camera.h"
#include "world/tests/map_world.h"

namespace tessera {
namespace {

// Members are destroyed in reverse order, so lua closes while world still exists.
class WorldLuaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lua::RegisterEngineBindings(lua);
    // Component names are registered only if an engine is current at this call, so world has to be
    // constructed by now. The engine bindings go first because an engine.Camera they have
    // published is kept instead of being defined again.
    RegisterWorldBindings(lua);
    world.MakeCamera(2, 2);
  }
  // Runs `code`, which returns one text.
  std::string Text(const std::string& code) {
    // The chunk has to leave one value on the stack, matching the single pop below.
    lua.DoString(code);
    const char* s = lua_tostring(lua.L(), -1);
    // Copied before the pop, since Lua may collect the string once it leaves the stack. Nil,
    // booleans and tables all read as "(nil)", hence the tostring calls in the scripts.
    std::string text = s ? s : "(nil)";
    lua_pop(lua.L(), 1);
    return text;
  }

  testing::MapWorld world;
  lua::LuaState lua;
};

TEST_F(WorldLuaTest, ScriptsLoadAMapAndReadIt) {
  // The leading 0 is the width after the short Load call, which neither fails nor loads. The sizes
  // agree with the tile counts: 15.36 / 48 and 10.24 / 32 are both 0.32 per tile. The 2 counts the
  // transfers, followed by four fields of the first and one of the second.
  EXPECT_EQ(Text(R"(
    map = engine.SceneObject.New("Map"):AddComponent("Map2D")
    map:Load(1001)                    -- too few arguments: nothing
    local before = tostring(map.width)
    map:Load(1001, {x = 1, y = 1, z = 0})
    local t = map:GetTransfer()
    return table.concat({before, string.format("%.2f %.2f", map.width, map.height), map.xTile, map.yTile, #t,
                         t[1][1], t[1][2], t[1][3], t[1][4], t[2][1],
                         map:GetTransferEffectParent().name}, " "))"),
            "0 15.36 10.24 48 32 2 1.5 2.5 1.75 2.25 9 tf");
}

TEST_F(WorldLuaTest, LoadAsyncCallsTheScriptBack) {
  // A counter rather than a flag, so a callback that ran twice would show as 2.
  lua.DoString(R"(
    loaded = 0
    map = engine.SceneObject.New("Map"):AddComponent("Map2D")
    map:LoadAsync(1001, {x = 1, y = 1, z = 0}, function() loaded = loaded + 1 end))");
  world.engine().Step(0.02f);
  world.engine().Step(0.02f);
  EXPECT_EQ(Text("return tostring(loaded)"), "1");
  // Without its callback LoadAsync raises an error, unlike Load, which ignores a call with too few
  // arguments. The function is fetched with a dot, so map is passed explicitly as self.
  EXPECT_EQ(Text(R"(
    local ok, err = pcall(map.LoadAsync, map, 1001, {x = 1, y = 1, z = 0})
    return err)"),
            "invalid arguments to method: Map2D.LoadAsync");
}

TEST_F(WorldLuaTest, WalkersCallScriptsBackInOrder) {
  // The second start callback replaces the first, so "first start" must not turn up in calls.
  lua.DoString(R"(
    map = engine.SceneObject.New("Map"):AddComponent("Map2D")
    map:Load(1001, {x = 1, y = 1, z = 0})
    hero = engine.SceneObject.New("Hero"):AddComponent("Map2DWalker")
    hero.transform.position = {x = 1, y = 1, z = 0}
    hero:SetMapID(1001)
    calls = {}
    hero:SetWalkStartCallback(function() calls[#calls + 1] = "first start" end)
    hero:SetWalkStartCallback(function() calls[#calls + 1] = "start" end)
    hero:SetWalkEndCallback(function()
      local p = hero.transform.position
      calls[#calls + 1] = string.format("end %.2f %.2f", p.x, p.y)
    end)
    hero.moveSpeed = 4.8
    hero:WalkTo(5, 1, true))");
  // Stops at the first callback, while the hero is still under way and GetPath has something to
  // return.
  ASSERT_TRUE(world.Run([&] { return Text("return tostring(#calls)") == "1"; }));
  // The path is a flat x, y list: an even length above 4 means at least three points, so the route
  // is more than a start and a goal.
  EXPECT_EQ(Text("return tostring(#hero:GetPath() > 4 and #hero:GetPath() % 2 == 0)"), "true");
  EXPECT_EQ(Text("local p = hero:GetPath() return string.format('%.2f %.2f', p[#p - 1], p[#p])"), "5.00 1.00");
  ASSERT_TRUE(world.Run([&] { return Text("return tostring(#calls)") == "2"; }));
  EXPECT_EQ(Text("return table.concat(calls, ',')"), "start,end 5.00 1.00");
  // Arriving empties the path.
  EXPECT_EQ(Text("return tostring(#hero:GetPath())"), "0");

  // A straight walk, cancelled: no end callback.
  lua.DoString("hero:WalkTo(5, 3, true) hero:StopWalk()");
  // The predicate never holds, so the run uses up its limit of 10 and a late end callback would
  // have time to appear.
  world.Run([] { return false; }, 10);
  EXPECT_EQ(Text("return table.concat(calls, ',')"), "start,end 5.00 1.00,start");

  EXPECT_EQ(Text("local ok, err = pcall(hero.WalkTo, hero, 1, 2) return err"),
            "invalid arguments to method: Map2DWalker.WalkTo");
}

TEST_F(WorldLuaTest, FollowersAndTheCameraFromScripts) {
  // The pet starts 0.5 from the hero, closer than its follow distance of 1, and has to end 1.0
  // away. Smoothing is off so that the camera's final position can be compared exactly.
  lua.DoString(R"(
    map = engine.SceneObject.New("Map"):AddComponent("Map2D")
    map:Load(1001, {x = 1, y = 1, z = 0})
    local function walker(name, x, y)
      local w = engine.SceneObject.New(name):AddComponent("Map2DWalker")
      w.transform.position = {x = x, y = y, z = 0}
      w:SetMapID(1001)
      return w
    end
    hero = walker("Hero", 1, 9)
    pet = walker("Pet", 1, 8.5)
    pet:Follow(hero, 1)
    cam = engine.SceneObject.Find("MainCamera"):AddComponent("Map2DCamera")
    cam:SetCurMap(map)
    cam.isSmooth = false
    cam:Follow(hero.transform)
    hero:WalkTo(8, 9, true))");
  auto* camera = Map2DCamera::Instance();
  ASSERT_NE(camera, nullptr);
  // The predicate doubles as a hook that runs the camera's late update by hand; returning false
  // keeps the run going to its limit of 300.
  world.Run([&] {
    camera->CallLateUpdate();
    return false;
  }, 300);
  // The camera stays 4 from the map's right edge and 2 from its top: 15.36 - 4 = 11.36 and 10.24 -
  // 2 = 8.24. The hero's x of 8 is within that limit and is followed exactly, while its y of 9 is
  // held at 8.24.
  EXPECT_EQ(Text(R"(
    local h, p, c = hero.transform.position, pet.transform.position, cam.cacheTrans.position
    return string.format("%.1f %.1f %.1f %.2f %.2f %.2f", h.x, h.y, math.sqrt((h.x - p.x)^2 + (h.y - p.y)^2),
                         c.x, c.y, cam.xMax))"),
            "8.0 9.0 1.0 8.00 8.24 11.36");
}

TEST_F(WorldLuaTest, VisibilityEventsReachTheGlobalFunction) {
  lua.DoString(R"(
    seen = {}
    function onEvent(id, visible) seen[#seen + 1] = id .. "=" .. tostring(visible) end)");
  // Set before the watch starts, because StartCheckVisible reports at once and "7=true" would
  // otherwise be missed.
  GlobalEventHanlder::SetCallback(lua.GetFunction("onEvent"));
  lua.DoString(R"(
    local go = engine.SceneObject.New("Npc")
    go.transform.position = {x = 3, y = 0, z = 0}
    watch = go:AddComponent("WalkerEventHandler")
    local camera = engine.Camera.main
    watch:StartCheckVisible(7, 1.1, camera))");
  // Moving the object reports nothing by itself; the change is noticed by the handler's Update in
  // the next step.
  lua.DoString(R"(engine.SceneObject.Find("Npc").transform.position = {x = 30, y = 0, z = 0})");
  world.engine().Step(0.02f);
  EXPECT_EQ(Text("return table.concat(seen, ',') .. string.format(' %.2f ', watch.minX) .. watch.eventid"),
            "7=true,7=false -0.10 7");
}

TEST_F(WorldLuaTest, ScriptsLoadA3DMapAndWalkOnIt) {
  lua.DoString(R"(
    got = nil
    map = engine.SceneObject.New("Map3D"):AddComponent("Map3D")
    map:LoadAsync(300, 1, true, function(n) got = n end))");
  // The callback's number is kept in got and the wait is for 100, so earlier calls with other
  // values do not end it.
  ASSERT_TRUE(world.Run([&] { return Text("return tostring(got)") == "100"; }, 50));
  // With a cell size of 0.5, x = 5 falls in column 10 and z = 4 in row 8. The line at z = 4.2 also
  // runs in row 8 (4.2 / 0.5 = 8.4), so the blocked cell (10, 7) does not interrupt it.
  EXPECT_EQ(Text(R"(
    local c = map:World2GridPos({x = 5, y = 3, z = 4})
    return table.concat({Map3D.CurrentMap == map and "current" or "other", map.mapid, map.lightmapid, map.xGrid,
                         map.yGrid, map.graphSize, map:GetHeight(8, 1), c.x, c.z, tostring(map:IsWalkable(10, 7)),
                         tostring(map:IsLinePath({x = 1, y = 0, z = 4.2}, {x = 8, y = 0, z = 4.2})),
                         #map:GetTransferList(), tostring(map:GetTransferEffectParent())}, " "))"),
            "current 300 1 20 10 0.5 1 10 8 false true 0 nil");
  // WalkTo takes x and z here. The hero starts at y = 0 and must finish at y = 1, the height the
  // map gave above for (8, 1).
  lua.DoString(R"(
    hero = engine.SceneObject.New("Hero"):AddComponent("Map3DWalker")
    hero.transform.position = {x = 1, y = 0, z = 4.2}
    hero:SetMapID(300)
    hero.climbSpeed = 1
    calls = {}
    hero:SetWalkStartCallback(function() calls[#calls + 1] = "start" end)
    hero:SetWalkEndCallback(function() calls[#calls + 1] = "end" end)
    hero:WalkTo(8, 4.2, true))");
  ASSERT_TRUE(world.Run([&] { return Text("return table.concat(calls, ',')") == "start,end"; }, 300));
  EXPECT_EQ(Text(R"(local p = hero.transform.position return string.format("%.2f %.2f %.2f", p.x, p.y, p.z))"),
            "8.00 1.00 4.20");
}

}  // namespace
}  // namespace tessera
