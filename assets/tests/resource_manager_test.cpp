/*
 * Drives asset loading through the static ResourceManager calls against a world of prepared
 * bundles, and also covers the scene object container and texture scaling. The fixture starts an
 * engine and the AssetManager singleton for each test and waits until the common assets are in.
 * Tests of queued loads then step engine frames until a condition holds. Where Lua is involved, a
 * script function records what it receives in a table, which is read back as one string to
 * compare.
 */
#include <gtest/gtest.h>

#include "assets/asset_bundle_info.h"
#include "assets/global_event_hanlder.h"
#include "assets/resource_manager.h"
#include "assets/scene_object_container.h"
#include "assets/shader_helper.h"
#include "assets/texture_helper.h"
#include "assets/tests/asset_world.h"
#include "engine/bundle/scene_template.h"
#include "engine/render/atlas_usage.h"
#include "lua/engine_bindings/engine_bindings.h"
#include "lua/lua_state.h"

namespace tessera {
namespace {

using namespace testing;

class ResourceManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.AddStandardBundles();
    state = world.MakeState();
    engine = std::make_unique<engine::Engine>(world.EngineSettings());
    AssetManager::CreateInstance();
    AssetManager::Instance()->SetUpdateLink(state.get());
    bool done = false;
    AssetManager::Instance()->LoadCommonAsset([&] { done = true; });
    // The callback writes to a local, so setup steps frames until it has run. A failed assertion
    // here keeps the test body from running.
    ASSERT_TRUE(Frames(*engine, [&] { return done; }));
  }
  // The manager was given a raw pointer to the resource state, so the engine goes first while the
  // state and the world still exist; they are destroyed later with the fixture's members.
  void TearDown() override {
    lua.reset();
    engine.reset();
  }
  // The script keeps only whether an object arrived, not the object itself, so the events table
  // holds no asset alive.
  void InstallGlobal() {
    lua = std::make_unique<lua::LuaState>();
    lua::RegisterEngineBindings(*lua);
    lua->DoString(R"(
      events = {}
      function onEvent(id, path, object) events[#events + 1] = {id, path, object ~= nil} end)");
    GlobalEventHanlder::SetCallback(lua->GetFunction("onEvent"));
  }
  // Joins the recorded calls as id,path,flag with semicolons between them, in call order; no calls
  // give an empty string.
  std::string Events() {
    lua->DoString(R"(
      local out = {}
      for _, e in ipairs(events) do out[#out + 1] = e[1] .. "," .. e[2] .. "," .. tostring(e[3]) end
      return table.concat(out, ";"))");
    // The text is copied before the pop, because Lua may collect the string once it is off the
    // stack.
    std::string s = lua_tostring(lua->L(), -1);
    lua_pop(lua->L(), 1);
    return s;
  }

  AssetWorld world{Placement::PackedAtOffset};
  std::unique_ptr<FixedResourceState> state;
  std::unique_ptr<engine::Engine> engine;
  std::unique_ptr<lua::LuaState> lua;
  ErrorLog errors;
};

TEST_F(ResourceManagerTest, AsynchronousLoadsReportThroughTheGlobalFunction) {
  InstallGlobal();
  ResourceManager::LoadAsync(7, "UI/Login/LoginBg.png");
  ResourceManager::LoadAsync(8, "UI/Panel.png");  // no such asset in its bundle
  // Loads by id have no C++ callback to wait for, so an empty request queue is the sign that both
  // have reported.
  ASSERT_TRUE(Frames(*engine, [&] { return AssetManager::Instance()->pendingRequestCount() == 0; }));
  EXPECT_EQ("7,UI/Login/LoginBg.png,true;8,UI/Panel.png,false", Events());
  EXPECT_TRUE(errors.Has("LoadAssetAsync Error! UI/Panel.png"));

  std::vector<LoadErrorCode> codes;
  ResourceManager::LoadAsync("UI/Panel.prefab", [&](const std::shared_ptr<engine::Asset>& a, LoadErrorCode code) {
    codes.push_back(code);
    EXPECT_TRUE(a);
  });
  ResourceManager::LoadAsync("UI/Panel.mp3", [&](const std::shared_ptr<engine::Asset>& a, LoadErrorCode code) {
    codes.push_back(code);
    EXPECT_FALSE(a);
  });
  // Both lambdas capture the local vector by reference, so the test waits for two codes. The
  // comparison also fixes their order: the prefab's success, then the failure with a null asset.
  ASSERT_TRUE(Frames(*engine, [&] { return codes.size() == 2; }));
  EXPECT_EQ((std::vector<LoadErrorCode>{LoadErrorCode::None, LoadErrorCode::AssetLoadFail}), codes);
}

TEST_F(ResourceManagerTest, ReplacingTheGlobalFunction) {
  InstallGlobal();
  lua->DoString("function second(id) seen = id end");
  ResourceManager::LoadAsync(1, "UI/Login/LoginBg.png");
  ASSERT_TRUE(Frames(*engine, [&] { return AssetManager::Instance()->pendingRequestCount() == 0; }));
  // The first request has already drained, so id 1 went to the old function. Id 2 must reach only
  // the new one, which leaves the events list at a single entry.
  GlobalEventHanlder::SetCallback(lua->GetFunction("second"));
  ResourceManager::LoadAsync(2, "UI/Login/LoginBg.png");
  ASSERT_TRUE(Frames(*engine, [&] { return AssetManager::Instance()->pendingRequestCount() == 0; }));
  EXPECT_EQ("1,UI/Login/LoginBg.png,true", Events());
  lua->DoString("return seen");
  EXPECT_EQ(2, lua_tointeger(lua->L(), -1));
  lua_pop(lua->L(), 1);
  // With an empty callback installed, a call reports false instead of reaching a script.
  GlobalEventHanlder::SetCallback({});
  EXPECT_FALSE(GlobalEventHanlder::Call(3, "dropped"));
}

TEST_F(ResourceManagerTest, ExistenceWithoutOpening) {
  EXPECT_TRUE(ResourceManager::IsExist("UI/Panel.txt"));
  EXPECT_FALSE(ResourceManager::IsExist("UI/Nothing.txt"));
  // The positive answer above must come without a bundle record being created.
  EXPECT_FALSE(AssetManager::Instance()->FindRecord("ui/panel")) << "nothing opened";
  EXPECT_FALSE(ResourceManager::IsExist("NoSlash"));
}

TEST_F(ResourceManagerTest, BackgroundAtlasReleaseFollowsTheSwitch) {
  ASSERT_TRUE(ResourceManager::Load("Atlas/Login.atlas"));
  auto atlas = AssetBundleInfo::GetAllAtlas().at(0);
  ResourceManager::set_autoUnloadAtlas(false);
  // With the switch off, repeated updates must leave the pixels resident; the explicit unload that
  // follows drops them regardless of the switch.
  for (int i = 0; i < 3; ++i) ResourceManager::CallUpdate();
  EXPECT_TRUE(atlas->texture()->pixelsResident());
  ResourceManager::UnloadAtlas(true);
  EXPECT_FALSE(atlas->texture()->pixelsResident());
  // Asks for the pixels again after the unload, so the last check concerns the update's release
  // and not the earlier one.
  atlas->texture()->pixels();
  engine::AtlasUsage::NoteDrawCall("Login");
  ResourceManager::set_autoUnloadAtlas(true);
  ResourceManager::CallUpdate();
  EXPECT_FALSE(atlas->texture()->pixelsResident());
}

TEST_F(ResourceManagerTest, FacadeOperations) {
  EXPECT_EQ(world.EngineSettings().dataFolder, ResourceManager::GetPersistentDataPath());
  auto bg = ResourceManager::Load("UI/Login/LoginBg.png");
  ASSERT_TRUE(bg);
  ResourceManager::AddAssetBundleRef("UI/Login/LoginBg.png");
  // The added reference keeps the bundle's record through this unload. Once it is taken back, the
  // sweep for unused bundles removes the record.
  ResourceManager::UnloadAssetBundle("UI/Login/LoginBg.png");
  EXPECT_TRUE(AssetManager::Instance()->FindRecord("ui/loginbg"));
  ResourceManager::DelAssetBundleRef("UI/Login/LoginBg.png");
  ResourceManager::UnloadUnusedAssetBundle();
  EXPECT_FALSE(AssetManager::Instance()->FindRecord("ui/loginbg"));
  // The weak pointer watches the asset without owning it, so it expires only if nothing else still
  // holds the asset after the unload.
  std::weak_ptr<engine::Asset> weak = bg;
  bg.reset();
  ResourceManager::UnloadUnusedAssets();
  EXPECT_TRUE(weak.expired());
  ResourceManager::UnloadAsset(nullptr);
  EXPECT_EQ(ShaderHelper::Find("Game/GrayScene"), AssetManager::Instance()->FindShader("Game/GrayScene"));
}

TEST_F(ResourceManagerTest, ContainerHandsOutObjectsById) {
  engine->components().Register<SceneObjectContainer>("SceneObjectContainer");
  auto tpl = engine::SceneTemplate::Parse(Bytes(R"({"name": "Box", "components": [{"type": "SceneObjectContainer",
      "properties": {"objectArray": [{"id": 3, "gameObject": {"$object": "Icon"}}]}}], "children": [{"name": "Icon"}]})"),
                                          nullptr);
  ASSERT_TRUE(tpl) << tpl.error();
  auto* box = tpl.value()->Instantiate();
  auto* c = box->GetComponent<SceneObjectContainer>();
  EXPECT_EQ(box->FindChild("Icon"), c->Get(3));
  EXPECT_EQ(nullptr, c->Get(4));
  auto* other = engine::SceneObject::Create("Other");
  c->Add(4, other);
  EXPECT_EQ(other, c->Get(4));
  auto* replacement = engine::SceneObject::Create("Replacement");
  // Passing true also destroys the object previously held under id 3. The child is looked up only
  // after an engine step, and the size of 2 shows that the entry was replaced, not appended.
  c->Add(3, replacement, true);
  EXPECT_EQ(replacement, c->Get(3));
  engine->Step(0.02f);
  EXPECT_EQ(nullptr, box->FindChild("Icon")) << "the old object was destroyed";
  EXPECT_EQ(2u, c->objectArray.size());
}

TEST_F(ResourceManagerTest, TextureHelperScales) {
  auto big = std::make_shared<engine::Texture2D>(2000, 1000);
  // The scale is min(1000/2000, 1000/1000) = 0.5, giving 1000 by 500. The source is destroyed
  // because that is the default.
  auto limited = TextureHelper::LimitingTextureSize(big, 1000, 1000);
  EXPECT_EQ(1000, limited->width());
  EXPECT_EQ(500, limited->height());
  EXPECT_TRUE(big->IsDestroyed());
  auto fits = std::make_shared<engine::Texture2D>(800, 600);
  EXPECT_EQ(fits, TextureHelper::LimitingTextureSize(fits, 1000, 1000));
  EXPECT_EQ(nullptr, TextureHelper::ResizeTexture(nullptr, 10, 10));

  auto quad = std::make_shared<engine::Texture2D>(2, 1);
  quad->SetPixel(0, 0, {1, 0, 0, 1});
  quad->SetPixel(1, 0, {0, 0, 1, 1});
  // Clamping stops samples at the border from blending in the opposite edge's colour, so the first
  // of the four columns stays pure red and the last pure blue.
  quad->set_wrapMode(engine::TextureWrapMode::Clamp);
  auto wide = TextureHelper::ResizeTexture(quad, 4, 1, false);
  EXPECT_FALSE(quad->IsDestroyed());
  EXPECT_EQ((engine::Color{1, 0, 0, 1}), wide->GetPixel(0, 0));
  EXPECT_EQ((engine::Color{0, 0, 1, 1}), wide->GetPixel(3, 0));
  // A zero width is rejected before any work, so the source comes back intact and the error is
  // logged.
  EXPECT_EQ(quad, TextureHelper::ResizeTexture(quad, 0, 5)) << "a failure returns the source";
  EXPECT_FALSE(errors.Lines().empty());
}

}  // namespace
}  // namespace tessera
