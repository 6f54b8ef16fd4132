/*
 * Runs the asset manager against bundle files that really lie on disk, with the whole set of cases
 * repeated for three ways of placing them. The fixture writes the bundles, starts an engine,
 * creates the manager and hands it the configuration describing the files. Cases then either load
 * synchronously and look at the result at once, or queue requests and step engine frames until the
 * callbacks have added their entries to the shared `calls` list. Bundle records, counters and the
 * captured error log show what happened in between. Common assets are loaded first wherever a case
 * depends on shaders, references or unloading.
 */
#include <gtest/gtest.h>

#include "assets/asset_manager.h"
#include "assets/tests/asset_world.h"
#include "engine/bundle/scene_template.h"
#include "engine/bundle/text_asset.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"

namespace tessera {
namespace {

using namespace testing;
using engine::Asset;

// Every case runs against bundles in the data folder, in the package
// folder, and packed at an offset inside larger package files.
class AssetManagerTest : public ::testing::TestWithParam<Placement> {
 protected:
  // The order matters: MakeState copies the configuration, so a bundle added to the world after
  // that call would be unknown to the manager. The manager gets only a bare pointer to the state,
  // which the fixture keeps alive.
  void SetUp() override {
    world.AddStandardBundles();
    world.AddItems(20);
    state = world.MakeState();
    engine = std::make_unique<engine::Engine>(world.EngineSettings());
    AssetManager::CreateInstance();
    manager = AssetManager::Instance();
    manager->SetUpdateLink(state.get());
  }
  // Ends the engine while everything around it still exists. Left to the destructors, `errors` and
  // `calls`, declared after `engine`, would go before it, although request callbacks write to
  // `calls` through `this`.
  void TearDown() override {
    engine.reset();
  }
  // A failed ASSERT here returns from this helper only; the calling test carries on without its
  // common assets.
  void LoadCommon() {
    bool done = false;
    manager->LoadCommonAsset([&] { done = true; });
    ASSERT_TRUE(Frames(*engine, [&] { return done; }));
  }
  // False covers three states: no record, a record without a bundle, and a bundle that is not
  // open. A case that must tell them apart asks FindRecord itself.
  bool IsOpen(const std::string& bundle) const {
    AssetBundleInfo* r = manager->FindRecord(bundle);
    return r && r->assetBundle && r->assetBundle->isOpen();
  }
  // Records the order of callbacks: "<tag>:<asset name>" or "<tag>:error".
  std::shared_ptr<AssetHandler> Request(const std::string& path, const std::string& tag, int priority = 100) {
    // The entry holds the asset's name, not the path, so Panel.prefab and Panel.txt both end in
    // ":Panel" and only the tag separates them. Callers may drop the returned handler and still
    // get their callback; it is needed only for Dispose.
    return manager->LoadAssetAsync(
        path, [this, tag](const std::shared_ptr<Asset>& a) { calls.push_back(tag + ":" + a->name()); },
        [this, tag] { calls.push_back(tag + ":error"); }, std::nullopt, priority);
  }

  // Declared first and so destroyed last: its destructor deletes the folder holding the bundle
  // files.
  AssetWorld world{GetParam()};
  std::unique_ptr<FixedResourceState> state;
  std::unique_ptr<engine::Engine> engine;
  AssetManager* manager = nullptr;
  ErrorLog errors;
  std::vector<std::string> calls;
};

INSTANTIATE_TEST_SUITE_P(Placements, AssetManagerTest,
                         ::testing::Values(Placement::DataFolder, Placement::PackageFolder, Placement::PackedAtOffset),
                         PlacementName);

// SetUp has already created the manager, so this second call must log an error and leave the first
// instance in place.
TEST_P(AssetManagerTest, SingleInstance) {
  AssetManager::CreateInstance();
  EXPECT_EQ(manager, AssetManager::Instance());
  EXPECT_TRUE(errors.Has("AssetManager.Instance already exist"));
  EXPECT_TRUE(engine::SceneObject::Find("AssetManager")->keptAcrossScenes());
}

TEST_P(AssetManagerTest, CommonAssetsOpenPreloadBundlesAndShaders) {
  LoadCommon();
  EXPECT_TRUE(IsOpen("common/allshader"));
  // The two are Game/GrayScene and Game/Outline, both from common/allshader, the one standard
  // bundle marked preload.
  EXPECT_EQ(2u, manager->shaderInfoDic().size());
  auto gray = manager->FindShader("Game/GrayScene");
  ASSERT_TRUE(gray);
  EXPECT_EQ(3000, gray->renderQueue());
  EXPECT_EQ(engine::Shader::Find("Unlit/Texture"), manager->FindShader("Unlit/Texture")) << "built-ins as fallback";
  EXPECT_EQ(nullptr, manager->FindShader("Game/None"));
  manager->UnloadUnusedAssetBundle();
  manager->UnloadAssetBundle("Common/allshader.shader", true);
  EXPECT_TRUE(IsOpen("common/allshader")) << "preload bundles never close";
}

TEST_P(AssetManagerTest, SynchronousLoadOpensDependenciesFirst) {
  LoadCommon();
  auto material = manager->LoadAsset<engine::Material>("Material/Tile.mat");
  ASSERT_TRUE(material);
  ASSERT_TRUE(material->mainTexture()) << "the texture's bundle was open before the material loaded";
  EXPECT_EQ(2, material->mainTexture()->width());
  // The material names its shader in its own data, while its bundle lists only texture/tile as a
  // dependency. The shader is found because LoadCommon opened the shader bundle beforehand.
  EXPECT_EQ(manager->FindShader("Game/GrayScene"), material->shader());
  EXPECT_TRUE(IsOpen("texture/tile"));

  auto bg = manager->LoadAsset("UI/Login/LoginBg.png");
  ASSERT_TRUE(bg);
  EXPECT_TRUE(std::dynamic_pointer_cast<engine::Texture2D>(bg)) << "type from the ending";
  // The first folder and the file name make the bundle name, in lower case:
  // UI/Somewhere/Else/LoginBg.png gives ui/loginbg, just as UI/Login/LoginBg.png does.
  EXPECT_EQ(bg, manager->LoadAsset("UI/Somewhere/Else/LoginBg.png")) << "sub-folders do not name the bundle";
  // Both assets of ui/panel are named Panel, so the ending alone decides between the text and the
  // template.
  EXPECT_TRUE(std::dynamic_pointer_cast<engine::TextAsset>(manager->LoadAsset("UI/Panel.txt")));
  EXPECT_TRUE(std::dynamic_pointer_cast<engine::SceneTemplate>(manager->LoadAsset("UI/Panel.prefab")));
  EXPECT_EQ(0u, manager->pendingRequestCount()) << "the synchronous path queues nothing";
  EXPECT_EQ(0, manager->FindRecord("ui/loginbg")->loadingCount);
}

TEST_P(AssetManagerTest, SynchronousFailures) {
  LoadCommon();
  EXPECT_EQ(nullptr, manager->LoadAsset("UI/Nothing.png"));
  EXPECT_TRUE(errors.Has("加载失败1，没有<ui/nothing>资源的信息"));
  // This file exists but holds plain text, while config/gone below has a configuration entry and
  // no file. Both end in the same error, unlike ui/nothing, which has no entry at all.
  EXPECT_EQ(nullptr, manager->LoadAsset("Config/broken.txt"));
  EXPECT_TRUE(errors.Has("Load <config/broken> AssetBundle is null"));
  EXPECT_EQ(nullptr, manager->LoadAsset("Config/gone.txt"));
  EXPECT_TRUE(errors.Has("Load <config/gone> AssetBundle is null"));
  // An unknown first folder throws, whereas a path with no folder gives null.
  EXPECT_THROW(manager->LoadAsset("Misc/Icon.png"), std::invalid_argument);
  EXPECT_EQ(nullptr, manager->LoadAsset("Icon.png"));
  // Comes last because it takes the configuration away. LoginBg was not loaded earlier in this
  // case, so no open record could answer for it.
  manager->SetUpdateLink(nullptr);
  EXPECT_EQ(nullptr, manager->LoadAsset("UI/Login/LoginBg.png")) << "no configuration: nothing";
}

TEST_P(AssetManagerTest, TwoRequestsForOneBundleShareOneRoutine) {
  LoadCommon();
  Request("UI/Panel.prefab", "first");
  Request("UI/Panel.txt", "second");
  // Pending requests are counted by bundle, not by handler: two handlers on ui/panel make one.
  EXPECT_EQ(1u, manager->pendingRequestCount());
  size_t mostRunning = 0;
  ASSERT_TRUE(Frames(*engine, [&] {
    // The peak is sampled inside the condition because the count has fallen again by the time the
    // wait ends.
    mostRunning = std::max(mostRunning, manager->processingCount());
    return calls.size() == 2;
  }));
  EXPECT_EQ(1u, mostRunning);
  EXPECT_EQ((std::vector<std::string>{"first:Panel", "second:Panel"}), calls);
  auto* record = manager->FindRecord("ui/panel");
  ASSERT_TRUE(record->assetList);
  EXPECT_EQ(2u, record->assetList->size());
  EXPECT_EQ(0, record->loadingCount);
  EXPECT_EQ(0u, manager->pendingRequestCount());
}

TEST_P(AssetManagerTest, TwentyBundlesRunAtMostEightAtOnce) {
  LoadCommon();
  for (int i = 0; i < 20; ++i) Request("Config/item" + std::to_string(i) + ".txt", std::to_string(i));
  size_t mostRunning = 0;
  ASSERT_TRUE(Frames(*engine, [&] {
    mostRunning = std::max(mostRunning, manager->processingCount());
    return calls.size() == 20;
  }));
  // Exactly eight, not merely at most: twenty waiting bundles are enough to reach the limit.
  EXPECT_EQ(8u, mostRunning);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(std::to_string(i) + ":item" + std::to_string(i), calls[size_t(i)]) << "served in order of arrival";
  }
  EXPECT_FALSE(manager->processingActive());
}

TEST_P(AssetManagerTest, LowerPriorityValuesGoFirst) {
  LoadCommon();
  // Fill the eight routines, then queue two more: priority 0 overtakes.
  for (int i = 0; i < 8; ++i) Request("Config/item" + std::to_string(i) + ".txt", "fill");
  Request("Config/item8.txt", "late", 100);
  Request("Config/item9.txt", "urgent", 0);
  ASSERT_TRUE(Frames(*engine, [&] { return calls.size() == 10; }));
  // Gives the position in `calls`. The wait for ten entries comes first, since a missing entry
  // would yield the end position and could satisfy the comparison.
  auto pos = [&](const std::string& s) { return std::find(calls.begin(), calls.end(), s) - calls.begin(); };
  EXPECT_LT(pos("urgent:item9"), pos("late:item8"));
}

TEST_P(AssetManagerTest, DisposedHandlersGetNoCallbacks) {
  LoadCommon();
  // All handlers disposed before loading begins: dropped without opening.
  auto lonely = Request("UI/Login/LoginBg.png", "lonely");
  lonely->Dispose();
  // One disposed among live ones.
  Request("UI/Panel.prefab", "a");
  auto b = Request("UI/Panel.txt", "b");
  Request("UI/Panel.txt", "c");
  b->Dispose();
  // Waits for both conditions: two calls alone could be reached while the disposed request was
  // still queued, before its bundle could be wrongly opened.
  ASSERT_TRUE(Frames(*engine, [&] { return manager->pendingRequestCount() == 0 && calls.size() == 2; }));
  EXPECT_EQ((std::vector<std::string>{"a:Panel", "c:Panel"}), calls);
  EXPECT_FALSE(IsOpen("ui/loginbg"));
  EXPECT_EQ("Target: Null,Method: Null", b->ToString());
}

TEST_P(AssetManagerTest, ABundleThatCannotOpenFailsEveryLiveHandlerOnce) {
  LoadCommon();
  Request("Config/broken.txt", "x");
  Request("Config/broken.bytes", "y");
  Request("Config/gone.txt", "z");
  ASSERT_TRUE(Frames(*engine, [&] { return calls.size() == 3 && manager->pendingRequestCount() == 0; }));
  // The extra frames give a second, mistaken error callback time to arrive before the list is
  // compared.
  for (int i = 0; i < 5; ++i) engine->Step(0.02f);
  EXPECT_EQ((std::vector<std::string>{"x:error", "y:error", "z:error"}), calls);
  EXPECT_TRUE(errors.Has("加载AssetBundle失败: config/broken"));
  EXPECT_TRUE(errors.Has("加载AssetBundle失败: config/gone"));
  EXPECT_EQ(0, manager->FindRecord("config/broken")->loadingCount);
}

TEST_P(AssetManagerTest, MissingAssetsAndUnknownBundles) {
  LoadCommon();
  Request("UI/Panel.png", "wrong kind");  // a two-asset bundle without such an asset
  Request("UI/Login/LoginBg.txt", "any");  // a one-asset bundle answers any request
  Request("UI/Unknown.png", "unknown");
  ASSERT_TRUE(Frames(*engine, [&] { return manager->pendingRequestCount() == 0; }));
  // Three bundles are involved and their finishing order is not under test, so the entries are
  // sorted first.
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ((std::vector<std::string>{"any:LoginBg", "unknown:error", "wrong kind:error"}), calls);
  EXPECT_TRUE(errors.Has("加载失败2，没有<ui/unknown>资源的信息"));
}

TEST_P(AssetManagerTest, SharedDependencyOpensOnce) {
  LoadCommon();
  Request("Material/Tile.mat", "m1");
  Request("Material/Tile2.mat", "m2");
  ASSERT_TRUE(Frames(*engine, [&] { return calls.size() == 2; }));
  EXPECT_EQ((std::vector<std::string>{"m1:Tile", "m2:Tile2"}), calls);
  // The streamed front() is evaluated only when the expectation fails, that is, when there is at
  // least one line.
  EXPECT_TRUE(errors.Lines().empty()) << errors.Lines().front();
  auto m1 = manager->LoadAsset<engine::Material>("Material/Tile.mat");
  auto m2 = manager->LoadAsset<engine::Material>("Material/Tile2.mat");
  ASSERT_TRUE(m1->mainTexture());
  // Comparing pointers shows that both materials share one texture object, not two equal copies.
  EXPECT_EQ(m1->mainTexture(), m2->mainTexture());
}

TEST_P(AssetManagerTest, CallbacksMayRequestMore) {
  LoadCommon();
  manager->LoadAssetAsync("UI/Panel.prefab", [&](const std::shared_ptr<Asset>&) {
    calls.push_back("outer");
    Request("UI/Panel.txt", "inner");  // joins the running request
  });
  ASSERT_TRUE(Frames(*engine, [&] { return calls.size() == 2; }));
  EXPECT_EQ((std::vector<std::string>{"outer", "inner:Panel"}), calls);
}

TEST_P(AssetManagerTest, ReferencesKeepBundlesOpen) {
  LoadCommon();
  ASSERT_TRUE(manager->LoadAsset("Material/Tile.mat"));
  manager->AddAssetBundleRef("Material/Tile.mat");
  EXPECT_EQ(1, manager->FindRecord("texture/tile")->refCount()) << "the reference holds the dependency too";
  // Aimed at the dependency directly: the count of 1 it received through the material must be
  // enough to refuse this.
  manager->UnloadAssetBundle("Texture/Tile.png");
  manager->UnloadAssetBundle("Material/Tile.mat");
  manager->UnloadUnusedAssetBundle();
  EXPECT_TRUE(IsOpen("material/tile"));
  EXPECT_TRUE(IsOpen("texture/tile"));
  manager->DelAssetBundleRef("Material/Tile.mat");
  manager->DelAssetBundleRef("Material/Tile.mat");  // never below zero
  manager->UnloadAssetBundle("Material/Tile.mat");
  EXPECT_EQ(nullptr, manager->FindRecord("material/tile"));
  EXPECT_EQ(nullptr, manager->FindRecord("texture/tile")) << "its dependencies close with it";
  // Asks the engine's own list of loaded bundles, since a missing manager record alone would not
  // prove that the bundle was closed.
  EXPECT_FALSE(engine::AssetBundle::FindLoaded("texture/tile"));
  // A fresh request opens the file again.
  EXPECT_TRUE(manager->LoadAsset("Material/Tile.mat"));

  manager->AddAssetBundleRef("UI/Nowhere.png");
  EXPECT_TRUE(errors.Has("AddAssetBundleRef Error! ui/nowhere"));
}

TEST_P(AssetManagerTest, RunningLoadsKeepTheirBundlesOpen) {
  LoadCommon();
  Request("Material/Tile.mat", "m");
  engine->Step(0.02f);  // the dispatcher starts the routine, which counts its bundles
  ASSERT_EQ(1u, manager->processingCount());
  for (const char* bundle : {"material/tile", "texture/tile"}) {
    ASSERT_TRUE(manager->FindRecord(bundle));
    EXPECT_EQ(1, manager->FindRecord(bundle)->loadingCount) << bundle;
  }
  // No reference was added here, so the loading count of 1 is all that keeps the two bundles open.
  manager->UnloadUnusedAssetBundle();
  manager->UnloadAssetBundle("Material/Tile.mat");
  EXPECT_TRUE(manager->FindRecord("material/tile"));
  EXPECT_TRUE(manager->FindRecord("texture/tile"));
  ASSERT_TRUE(Frames(*engine, [&] { return calls.size() == 1; }));
  EXPECT_EQ("m:Tile", calls[0]);
  EXPECT_EQ(0, manager->FindRecord("texture/tile")->loadingCount);
  manager->UnloadUnusedAssetBundle();
  EXPECT_FALSE(manager->FindRecord("texture/tile"));
}

TEST_P(AssetManagerTest, AtlasAndFontBundlesNeverClose) {
  LoadCommon();
  ASSERT_TRUE(manager->LoadAsset("Atlas/Login.atlas"));
  ASSERT_TRUE(manager->LoadAsset("Font/Main.font"));
  auto* atlas = manager->FindRecord("atlas/login");
  ASSERT_TRUE(atlas->atlasList);
  // The bundle holds a texture and an atlas, both named Login; only the atlas is listed.
  EXPECT_EQ(1u, atlas->atlasList->size());
  EXPECT_EQ("Login", atlas->atlasName);
  manager->UnloadAssetBundle("Atlas/Login.atlas", true);
  manager->UnloadAssetBundle("Font/Main.font", true);
  manager->UnloadUnusedAssetBundle();
  EXPECT_TRUE(IsOpen("atlas/login"));
  EXPECT_TRUE(IsOpen("font/main"));
}

TEST_P(AssetManagerTest, ReferenceAndUnloadWaitForCommonAssets) {
  ASSERT_TRUE(manager->LoadAsset("UI/Login/LoginBg.png"));
  manager->AddAssetBundleRef("UI/Login/LoginBg.png");
  manager->UnloadAssetBundle("UI/Login/LoginBg.png");
  manager->UnloadUnusedAssetBundle();
  // The earlier AddAssetBundleRef had no effect, so the count is 0 rather than 1. That is also why
  // the unload after LoadCommon can close the bundle.
  EXPECT_EQ(0, manager->FindRecord("ui/loginbg")->refCount());
  EXPECT_TRUE(IsOpen("ui/loginbg"));
  LoadCommon();
  EXPECT_TRUE(IsOpen("ui/loginbg")) << "records made before are kept";
  manager->UnloadAssetBundle("UI/Login/LoginBg.png");
  EXPECT_FALSE(manager->FindRecord("ui/loginbg"));
}

TEST_P(AssetManagerTest, PackageFilesReadSafely) {
  engine::testing::WriteFile(world.packageFolder() / "Textures/splash", SolidPng(5, 3, 1, 1, 1));
  engine::testing::WriteFile(world.packageFolder() / "Textures/GameLanData.txt", Bytes("[]"));
  auto splash = AssetManager::LoadStreamingAssetsTexture("Textures/splash");
  EXPECT_EQ(5, splash->width());
  EXPECT_EQ(engine::TextureWrapMode::Clamp, splash->wrapMode());
  // A missing picture gives an empty texture of width 0 instead of null, so callers must check the
  // size; the text loader reports failure with nullopt.
  auto missing = AssetManager::LoadStreamingAssetsTexture("Textures/none");
  ASSERT_TRUE(missing);
  EXPECT_EQ(0, missing->width());
  EXPECT_EQ(std::optional<std::string>("[]"), AssetManager::LoadStreamingAssetsText("Textures/GameLanData.txt"));
  EXPECT_EQ(std::nullopt, AssetManager::LoadStreamingAssetsText("../data/prefs.json"));
}

}  // namespace
}  // namespace tessera
