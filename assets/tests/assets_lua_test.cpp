// Scripts loading assets through the published ResourceManager and
// SceneObjectContainer, against real bundles in the package folder.

#include <gtest/gtest.h>

#include "assets/assets_lua.h"
#include "assets/global_event_hanlder.h"
#include "assets/resource_manager.h"
#include "assets/scene_object_container.h"
#include "assets/tests/asset_world.h"
#include "engine/render/atlas_usage.h"
#include "lua/engine_bindings/engine_bindings.h"
#include "lua/tests/lua_test_fixture.h"

namespace tessera {
namespace {

using namespace testing;

// Adds a world, an engine with a loaded AssetManager and the script bindings to the Lua state of
// the base fixture. The world is declared first, so its files outlive the resource state and the
// engine.
class AssetsLuaTest : public lua::testing::LuaTest {
 protected:
  void SetUp() override {
    world.AddStandardBundles();
    // The ids 3 and 5 leave gaps, so a lookup by id cannot pass by accident as a list position.
    // The $object entries name children of the same template.
    BundleWriter tpl("ui/box");
    tpl.AddAsset("Box", "Box.prefab", "template", Bytes(R"({"name": "Box", "components": [
        {"type": "SceneObjectContainer", "properties": {"objectArray": [
          {"id": 3, "gameObject": {"$object": "Icon"}}, {"id": 5, "gameObject": {"$object": "Label"}}]}}],
        "children": [{"name": "Icon"}, {"name": "Label"}]})"));
    world.AddBundle(tpl, "ui/box");
    // Made after the last AddBundle, so that ui/box is described too.
    resources = world.MakeState();
    engine = std::make_unique<engine::Engine>(world.EngineSettings());
    // Has to come before Box.prefab is instantiated, since the template asks for the component by
    // this name.
    engine->components().Register<SceneObjectContainer>("SceneObjectContainer");
    AssetManager::CreateInstance();
    AssetManager::Instance()->SetUpdateLink(resources.get());
    bool done = false;
    // Completion is reported through the callback, so frames must run until it has been called;
    // only then are the preload bundles ready for the tests.
    AssetManager::Instance()->LoadCommonAsset([&] { done = true; });
    ASSERT_TRUE(Frames(*engine, [&] { return done; }));

    lua::RegisterEngineBindings(state);
    RegisterAssetsBindings(state);
    Run(R"(
      events = {}
      function onEvent(id, path, object)
        events[#events + 1] = id .. "," .. path .. "," .. (object and object.name or "nil")
      end)");
    // Results of numbered requests reach scripts through this single function. It stores each as
    // "id,path,name", with "nil" for a failed load, so a test can compare the whole sequence as
    // one string.
    GlobalEventHanlder::SetCallback(state.GetFunction("onEvent"));
  }
  // Runs frames until no request is pending. A failed ASSERT leaves only this helper, so the
  // calling test still goes on to its own checks.
  void Settle() {
    ASSERT_TRUE(Frames(*engine, [&] { return AssetManager::Instance()->pendingRequestCount() == 0; }));
  }

  AssetWorld world{Placement::PackageFolder};
  std::unique_ptr<FixedResourceState> resources;
  std::unique_ptr<engine::Engine> engine;
  ErrorLog log;
};

TEST_F(AssetsLuaTest, ScriptsLoadSynchronouslyAndAsynchronously) {
  EXPECT_EQ(Eval("return ResourceManager.Load('UI/Panel.txt').text"), "panel text");
  EXPECT_EQ(Eval("return #ResourceManager.Load('UI/Panel.txt').bytes"), "10");
  EXPECT_EQ(Eval("return ResourceManager.Load('UI/Login/LoginBg.png').name"), "LoginBg");
  // A bundle missing from the configuration gives nil and a log line, while an unknown group such
  // as Misc raises an error in the script.
  EXPECT_EQ(Eval("return ResourceManager.Load('UI/Unknown.txt')"), "nil");
  EXPECT_TRUE(log.Has("加载失败1，没有<ui/unknown>资源的信息"));
  EXPECT_NE(ErrorOf("ResourceManager.Load('Misc/Icon.png')").find("Misc"), std::string::npos)
      << "an unknown group is an error raised to the script";
  EXPECT_EQ(Eval("return tostring(ResourceManager.IsExist('UI/Panel.txt')) .. tostring(ResourceManager.IsExist('UI/No.txt'))"),
            "truefalse");

  // The bundle ui/panel exists but holds no Panel.png, so request 8 must still be answered, with
  // nil, and not simply drop out.
  Run("ResourceManager.LoadAsync(7, 'UI/Login/LoginBg.png') ResourceManager.LoadAsync(8, 'UI/Panel.png')");
  Settle();
  EXPECT_EQ(Eval("return table.concat(events, ';')"), "7,UI/Login/LoginBg.png,LoginBg;8,UI/Panel.png,nil");
  EXPECT_TRUE(log.Has("LoadAssetAsync Error! UI/Panel.png"));
}

TEST_F(AssetsLuaTest, TemplatesAndContainersHandOutObjects) {
  Run(R"(
    local box = ResourceManager.Load('UI/Box.prefab'):Instantiate()
    container = box:GetComponent('SceneObjectContainer')
  )");
  EXPECT_EQ(Eval("return container:Get(3).name .. ',' .. tostring(container:Get(4))"), "Icon,nil");
  // The table from GetAll is keyed by id, not by position, so entry 4 is nil between 3 and 5.
  EXPECT_EQ(Eval("local all = container:GetAll() return all[3].name .. all[5].name .. tostring(all[4])"), "IconLabelnil");
  auto* container = engine::SceneObject::Find("Box")->GetComponent<SceneObjectContainer>();
  // Pushed straight into the array to get a second entry with id 3. Both lookups must keep giving
  // the first one, Icon.
  container->objectArray.push_back({3, engine::SceneObject::Create("Later")});
  EXPECT_EQ(Eval("return container:GetAll()[3].name .. container:Get(3).name"), "IconIcon") << "the first of an id, as Get";
  EXPECT_EQ(ErrorOf("container:Get()"), "invalid arguments to method: SceneObjectContainer.Get");
  // A frame runs after the call so the destruction takes full effect. The script variable still
  // exists then, but using it acts like indexing nil.
  engine::SceneObject::Destroy(engine::SceneObject::Find("Box"));
  engine->Step(0.02f);
  EXPECT_EQ(ErrorOf("container:Get(3)"), "attempt to index Get on a nil value");
}

TEST_F(AssetsLuaTest, ScriptsHoldAndReleaseBundles) {
  AssetManager* manager = AssetManager::Instance();
  // The load opens the bundle and the added reference must outweigh the unload that follows.
  Run(R"(
    ResourceManager.Load('UI/Login/LoginBg.png')
    ResourceManager.AddAssetBundleRef('UI/Login/LoginBg.png')
    ResourceManager.UnloadAssetBundle('UI/Login/LoginBg.png')
  )");
  EXPECT_TRUE(manager->FindRecord("ui/loginbg")) << "the script's reference keeps it open";
  // Once the reference is given back, the same unload closes the bundle. An explicit nil as second
  // argument is accepted like a missing one.
  Run("ResourceManager.DelAssetBundleRef('UI/Login/LoginBg.png') ResourceManager.UnloadAssetBundle('UI/Login/LoginBg.png', nil)");
  EXPECT_FALSE(manager->FindRecord("ui/loginbg"));

  // No script reference was taken on ui/panel, so the sweep may close it.
  Run("ResourceManager.Load('UI/Panel.txt') ResourceManager.UnloadUnusedAssetBundle() ResourceManager.UnloadUnusedAssets()");
  EXPECT_FALSE(manager->FindRecord("ui/panel"));
  EXPECT_TRUE(manager->FindRecord("common/allshader")) << "preload bundles stay";
  Run("ResourceManager.UnloadAsset(nil) ResourceManager.UnloadAsset(ResourceManager.Load('Texture/Tile.png'))");

  ASSERT_TRUE(ResourceManager::Load("Atlas/Login.atlas"));
  auto atlas = AssetBundleInfo::GetAllAtlas().at(0);
  EXPECT_EQ(Eval("return ResourceManager.autoUnloadAtlas"), "true");
  Run("ResourceManager.autoUnloadAtlas = false");
  EXPECT_FALSE(ResourceManager::autoUnloadAtlas());
  Run("ResourceManager.UnloadAtlas()");  // a missing flag: only atlases found idle
  EXPECT_FALSE(atlas->texture()->pixelsResident()) << "idle on its first check";
  // Reading the pixels brings them back into memory, and the noted draw marks the atlas as used,
  // so the release that follows is due to the flag and not to idleness.
  atlas->texture()->pixels();
  engine::AtlasUsage::NoteDrawCall("Login");
  Run("ResourceManager.UnloadAtlas(true)");
  EXPECT_FALSE(atlas->texture()->pixelsResident());
  // Assigning a value of the wrong type is an error that names the property, not a silent
  // conversion.
  EXPECT_EQ(ErrorOf("ResourceManager.autoUnloadAtlas = 'yes'").find("autoUnloadAtlas") != std::string::npos, true);
}

TEST_F(AssetsLuaTest, ArgumentsAreChecked) {
  // Covers no arguments, a missing request id, a table where a path belongs, and one argument too
  // many.
  for (const char* call : {"ResourceManager.Load()", "ResourceManager.LoadAsync('UI/Panel.txt')",
                           "ResourceManager.UnloadAssetBundle({})", "ResourceManager.IsExist('a', 'b')"}) {
    // The text before the bracket is the name the message ends with, so ResourceManager.Load()
    // expects ResourceManager.Load.
    std::string name = std::string(call).substr(0, std::string(call).find('('));
    EXPECT_EQ(ErrorOf(call), "invalid arguments to method: " + name) << call;
  }
  EXPECT_EQ(Eval("return ResourceManager.GetPersistentDataPath()"), world.EngineSettings().dataFolder);
}

}  // namespace
}  // namespace tessera
