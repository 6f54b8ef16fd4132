/*
 * Loads the 3D test map through Map3D and checks its grid, heights, model and light set, then
 * walks Map3DWalker objects over it. Load starts an asynchronous load and steps the engine until a
 * Lua callback stores its result, so the tests that use it work on a finished map. The current
 * map, the lightmaps, the render settings and the path graphs are shared state, which is why one
 * test loads a second map to see what survives. The last test needs just an engine, as it checks
 * the shadow direction given to shaders.
 */
#include "world/map3d.h"

#include <gtest/gtest.h>

#include "engine/render/lightmap_settings.h"
#include "engine/render/render_settings.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "lua/lua_state.h"
#include "world/map3d_lightmap.h"
#include "world/map3d_walker.h"
#include "testing/log_capture.h"
#include "world/tests/map_world.h"

namespace tessera {
namespace {

using engine::Vector3;

class Map3DTest : public ::testing::Test {
 protected:
  // Resets result to nil before each load, so the value of an earlier load cannot end the wait.
  // The new map is already the current one when LoadAsync returns, before its callback has come.
  Map3D* Load(int lightmap = 1, bool loadnav = true) {
    auto* map = engine::SceneObject::Create("Map3D")->AddComponent<Map3D>();
    lua.DoString("result = nil function loaded(n) result = n end");
    map->LoadAsync(testing::MAP3D_ID, lightmap, loadnav, lua.GetFunction("loaded"));
    EXPECT_EQ(Map3D::CurrentMap(), map);
    EXPECT_TRUE(world.Run([&] { return Result() != "nil"; }, 50));
    return map;
  }
  // tostring turns a missing result into the text "nil", which is what Load waits to see replaced.
  std::string Result() {
    lua.DoString("return tostring(result)");
    std::string s = lua_tostring(lua.L(), -1);
    lua_pop(lua.L(), 1);
    return s;
  }
  Map3DWalker* MakeWalker(Vector3 at) {
    auto* go = engine::SceneObject::Create("Hero");
    go->transform().set_position(at);
    auto* walker = go->AddComponent<Map3DWalker>();
    walker->SetMapID(testing::MAP3D_ID);
    return walker;
  }

  testing::MapWorld world;
  lua::LuaState lua;
};

TEST_F(Map3DTest, LoadsGroundModelAndLightSet) {
  tessera::testing::LogCapture log;
  Map3D* map = Load();
  EXPECT_EQ(Result(), "100");
  EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
  ASSERT_NE(map->mapConfig(), nullptr);
  EXPECT_EQ(map->mapConfig()->mapid, 300);
  EXPECT_EQ(map->xGrid, 20);
  EXPECT_EQ(map->yGrid, 10);
  EXPECT_FLOAT_EQ(map->graphSize, 0.5f);

  // The grid's cells are centred on the height samples.
  struct Case {
    Vector3 at, cell;
  } cells[] = {{{0, 0, 0}, {0, 0, 0}}, {{0.3f, 0, 0.2f}, {1, 0, 0}}, {{5, 3, 4}, {10, 0, 8}}, {{9.7f, 0, 4.7f}, {19, 0, 9}}};
  // A cell reaches half a step to each side of its sample: x = 0.3 gives 0.3 / 0.5 + 0.5 = 1.1,
  // cell 1, while z = 0.2 gives 0.9, cell 0. The height y plays no part.
  for (const Case& c : cells) EXPECT_EQ(map->World2GridPos(c.at), c.cell) << c.at.x << "," << c.at.z;
  EXPECT_FALSE(map->IsWalkable(10, 7));
  EXPECT_TRUE(map->IsWalkable(10, 8));
  // Columns run from 0 to 19, so 20 is outside the grid and counts as blocked.
  EXPECT_FALSE(map->IsWalkable(20, 0));
  EXPECT_FALSE(map->IsLinePath({1, 0, 1}, {8, 0, 1}));
  // z = 4.2 falls in row 8, the first row above the wall, whereas z = 1 in the line before meets
  // it in row 2.
  EXPECT_TRUE(map->IsLinePath({1, 0, 4.2f}, {8, 0, 4.2f}));
  EXPECT_FLOAT_EQ(map->GetHeight(6.5f, 1), 0);
  EXPECT_FLOAT_EQ(map->GetHeight(7, 1), 1);
  // The last of 20 x 10 samples lies at (19 * 0.5, 9 * 0.5) = (9.5, 4.5). Beyond it the height is
  // 0, not that of the nearest sample.
  EXPECT_FLOAT_EQ(map->GetHeight(9.5f, 4.5f), 1);     // the last sample
  EXPECT_FLOAT_EQ(map->GetHeight(9.501f, 4.5f), 0);   // past it

  // The model under the map, in the template's placement.
  ASSERT_NE(map->modelTrans(), nullptr);
  EXPECT_EQ(map->modelTrans()->sceneObject()->name(), "Model");
  EXPECT_EQ(map->modelTrans()->position(), (Vector3{1, 0, 0}));
  // Two colour lightmaps, one directional: two entries, the second without a directional map.
  const auto& lightmaps = engine::LightmapSettings::Current().lightmaps;
  ASSERT_EQ(lightmaps.size(), 2u);
  EXPECT_NE(lightmaps[0].lightmapDir, nullptr);
  EXPECT_EQ(lightmaps[1].lightmapDir, nullptr);
  EXPECT_NE(lightmaps[1].lightmapColor, nullptr);
  // The house is inactive in the template, yet it must receive its lightmap index and offset too.
  auto* house = map->modelTrans()->sceneObject()->FindChild("house")->GetComponent<engine::MeshRenderer>();
  EXPECT_EQ(house->lightmapIndex(), 1);
  EXPECT_EQ(house->lightmapScaleOffset(), (engine::Vector4{0.5f, 0.5f, 0.5f, 0}));
  // Kept by reference, so the fog check after ResetRender reads the changed settings.
  const engine::RenderSettings& render = engine::RenderSettings::Current();
  EXPECT_TRUE(render.fog);
  EXPECT_FLOAT_EQ(render.fogDensity, 0.2f);
  EXPECT_EQ(render.ambientMode, engine::AmbientMode::Flat);

  Map3DLightmap::ResetRender();
  EXPECT_TRUE(engine::LightmapSettings::Current().lightmaps.empty());
  EXPECT_FALSE(render.fog);
  map->Release();
  EXPECT_EQ(Map3D::CurrentMap(), nullptr);
}

TEST_F(Map3DTest, AMissingLightSetStillCompletesAndLoadsWithoutNavigationKeepTheGrid) {
  Map3D* first = Load();
  const auto* graphs = &AstarPath::active()->service().Graphs();
  const int nodes = graphs->FirstGrid()->NodeCount();
  // Light set 9 does not exist and navigation is switched off. The callback must still come, or
  // whoever waits for the load would wait forever.
  Map3D* second = Load(9, false);
  EXPECT_EQ(Result(), "100");
  EXPECT_EQ(second->xGrid, 0);
  EXPECT_EQ(second->heightData(), nullptr);
  // The count was saved before the second load and the graphs are fetched anew, so this compares
  // the state before and after.
  EXPECT_EQ(AstarPath::active()->service().Graphs().FirstGrid()->NodeCount(), nodes);
  EXPECT_EQ(engine::LightmapSettings::Current().lightmaps.size(), 2u);  // light set 1 stays
  EXPECT_EQ(Map3D::CurrentMap(), second);
  // The first map still answers from its own grid although it is no longer the current map.
  EXPECT_TRUE(first->IsWalkable(0, 0));
}

TEST_F(Map3DTest, WalkersClimbAtMostTheirClimbSpeedPerFrame) {
  Load();
  Map3DWalker* hero = MakeWalker({1, 0, 4.2f});
  lua.DoString("ends = 0 function ended() ends = ends + 1 end");
  hero->SetWalkEndCallback(lua.GetFunction("ended"));
  hero->WalkTo(8.5f, 4.2f, true);
  ASSERT_EQ(hero->linePath().size(), 1u);
  float last = 0, steepest = 0;
  int climbing = 0;
  ASSERT_TRUE(world.Run([&] {
    const float y = hero->moveTransform()->position().y;
    steepest = std::max(steepest, std::abs(y - last));
    if (y > last) ++climbing;
    last = y;
    return !hero->isPathing;
  }, 400));
  // The ground rises from 0 at x = 6.5 to 1 at x = 7, but the walker may gain only 0.015 a frame.
  EXPECT_LE(steepest, 0.015f + 1e-6f);
  EXPECT_NEAR(hero->moveTransform()->position().y, 1, 1e-4);
  // 1 / 0.015 = 66.7, so a climb within that limit takes at least 66 rising frames.
  EXPECT_GE(climbing, 66);
  EXPECT_NEAR(hero->moveTransform()->position().x, 8.5f, 0.011f);
  // The model turned about its vertical axis only.
  EXPECT_NEAR(hero->rotateTransform()->localEulerAngles().x, 0, 1e-3);
}

TEST_F(Map3DTest, SearchedWalksGoRoundTheWallOnFlatGroundWithoutATable) {
  Load();
  Map3DWalker* hero = MakeWalker({3, 0, 1});
  hero->WalkTo(6.5f, 1, true);  // the wall is in the way: a search
  EXPECT_TRUE(hero->linePath().empty());
  float highestZ = 0;
  ASSERT_TRUE(world.Run([&] {
    highestZ = std::max(highestZ, hero->moveTransform()->position().z);
    // The position is tested along with isPathing, so a walker that has not set off yet cannot
    // pass for one that has arrived.
    return hero->isPathing == false && std::abs(hero->moveTransform()->position().x - 6.5f) < 0.02f;
  }, 600));
  // The wall fills rows 0 to 7, so the way round leads through row 8, centred at z = 4. The bound
  // of 3.5 leaves room for a cut corner.
  EXPECT_GT(highestZ, 3.5f);
  EXPECT_NEAR(hero->moveTransform()->position().y, 0, 1e-4);
}

TEST_F(Map3DTest, OpacityChangesOnlyWhenItDiffers) {
  Map3DWalker* hero = MakeWalker({0, 0, 0});
  // The renderer sits on a child object, so SetTransparent has to reach below the walker's own
  // object.
  auto* body = engine::SceneObject::Create("body", hero->sceneObject());
  auto* renderer = body->AddComponent<engine::MeshRenderer>();
  renderer->set_sharedMaterial(std::make_shared<engine::Material>(std::make_shared<engine::Shader>("Game/Role")));
  hero->SetTransparent(0.6f);
  EXPECT_EQ(renderer->sharedMaterial()->GetColor("_ColorAlpha"), (engine::Color{1, 1, 1, 0.6f}));
  // Changes the colour behind the walker's back: if the repeated call wrote again, 0.2 would turn
  // back into 0.6.
  renderer->sharedMaterial()->SetColor("_ColorAlpha", {1, 1, 1, 0.2f});
  hero->SetTransparent(0.6f);  // unchanged: nothing set
  EXPECT_FLOAT_EQ(renderer->sharedMaterial()->GetColor("_ColorAlpha").a, 0.2f);
  EXPECT_FLOAT_EQ(hero->alpha(), 0.6f);
}

TEST(SceneSettingTest, ShadowDirectionIsPublishedNormalisedOnChange) {
  engine::Engine engine;
  // The initial direction has length 2, so it is not normalised. Only a direction that is set gets
  // scaled: (0, -2, 0) becomes (0, -1, 0), and the shaders receive it with w = 0.
  EXPECT_NEAR(SceneSetting::shadowDir().Magnitude(), 2, 1e-4);
  SceneSetting::SetShadowDir({0, -2, 0});
  EXPECT_EQ(engine::Shader::GetGlobalVector("_WorldShadowDir"), (engine::Vector4{0, -1, 0, 0}));
  EXPECT_EQ(SceneSetting::shadowDir(), (Vector3{0, -1, 0}));
}

}  // namespace
}  // namespace tessera
