/*
 * Runs the bundle builder over small source trees and checks its report and files, then loads the
 * output through the real AssetManager, and last feeds it bad sources that must raise
 * BundleBuildError. Source writes below src, and Build turns that tree into package/gameres. The
 * loading test gives its engine the package folder above that, so the output path and the engine
 * settings have to change together.
 */
#include <gtest/gtest.h>

#include "assets/asset_manager.h"
#include "assets/bundle_builder.h"
#include "assets/tests/asset_world.h"
#include "engine/bundle/scene_template.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/ui_atlas.h"
#include "io/file_io.h"

namespace tessera {
namespace {

using namespace testing;
namespace fs = std::filesystem;

class BundleBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override { root = engine::testing::ScratchFolder("builder"); }
  void TearDown() override { fs::remove_all(root); }
  void Source(const std::string& path, const std::vector<uint8_t>& bytes) { engine::testing::WriteFile(root / "src" / path, bytes); }
  void Source(const std::string& path, const std::string& text) { Source(path, Bytes(text)); }
  BundleBuildReport Build() {
    // The bundles are marked as package resources because the loading test finds them in the
    // package folder. The naming test looks for version 3 in the configuration.
    return BuildBundles({.source = root / "src", .output = root / "package/gameres", .packageResources = true, .version = 3});
  }
  // Panel uses the Tile material, which uses the Tile picture, so the sources form a chain across
  // three bundles. The other files cover folder settings, an atlas, plain data and two files that
  // must not become bundles.
  void StandardSources() {
    Source("UI/Login/LoginBg.png", SolidPng(4, 4, 9, 9, 9));
    // Settings for one file of the folder; the loading test reads them back from the loaded
    // texture.
    Source("UI/Login/bundle.json", R"({"files": {"LoginBg.png": {"wrapMode": "Clamp", "filterMode": "Point"}}})");
    Source("Texture/Tile.png", SolidPng(2, 2, 0, 0, 255));
    Source("Material/Tile.mat", R"({"shader": "Unlit/Texture", "properties": {"_MainTex": {"texture": {"$asset": "Texture/Tile.png"}}}})");
    Source("UI/Panel.prefab", R"({"name": "Panel", "children": [{"name": "Quad", "components": [
        {"type": "MeshRenderer", "properties": {"sharedMaterials": [{"$asset": "Material/Tile.mat"}]}}]}]})");
    Source("UI/Panel.txt", "panel notes");
    Source("Atlas/Login.png", SolidPng(8, 8, 0, 255, 0));
    // The text names no picture. The atlas is still expected to come out with the 8 by 8 Login.png
    // from its own bundle as texture.
    Source("Atlas/Login.atlas", R"({"sprites": [{"name": "btn", "x": 0, "y": 0, "width": 4, "height": 4}]})");
    // Without a files entry the setting applies to the folder, and so to the bundle atlas/login.
    Source("Atlas/bundle.json", R"({"preload": true})");
    Source("Config/Data/items.json", R"([1, 2, 3])");
    Source("README.md", "not an asset");
    Source("UI/notes.docx", "unknown kind");
  }
  fs::path root;
};

TEST_F(BundleBuilderTest, BuildsBundlesNamedAsTheConfigurationExpects) {
  StandardSources();
  BundleBuildReport report = Build();
  std::vector<std::string> names;
  for (const auto& b : report.bundles) names.push_back(b.bundleName);
  // Panel.prefab and Panel.txt share one bundle because the ending is dropped, and
  // Config/Data/items.json loses its inner folder to become config/items. README.md and notes.docx
  // appear nowhere.
  EXPECT_EQ((std::vector<std::string>{"atlas/login", "config/items", "material/tile", "texture/tile", "ui/loginbg", "ui/panel"}),
            names);
  EXPECT_EQ(2u, report.warnings.size());

  const ResConfig& config = report.config;
  EXPECT_EQ(3, config.Version);
  const ResInfo* panel = config.GetResInfo("ui/panel");
  ASSERT_TRUE(panel);
  // The entry itself lists only direct dependencies. GetAllDependencies follows them further and
  // puts the deepest first, so the picture comes before the material that needs it.
  EXPECT_EQ(std::vector<ResText>{"material/tile"}, panel->Dependencies);
  EXPECT_EQ((std::vector<std::string>{"texture/tile", "material/tile"}), config.GetAllDependencies("ui/panel"));
  EXPECT_TRUE(config.GetResInfo("atlas/login")->preload);
  EXPECT_FALSE(config.GetResInfo("ui/loginbg")->preload);
  EXPECT_TRUE(config.GetResInfo("atlas/login")->Dependencies.empty()) << "its own picture is no dependency";
  for (const auto& b : report.bundles) {
    const ResInfo* info = config.GetResInfo(b.bundleName);
    // The loader rebuilds this name from the configuration, so bundle name, underscore and CRC
    // must match the file on disk exactly.
    EXPECT_EQ(root / "package/gameres" / (b.bundleName + "_" + std::to_string(info->CRC)), b.file);
    EXPECT_EQ(int64_t(fs::file_size(b.file)), info->size);
    // An MD5 digest has 16 bytes, which makes 32 characters in hexadecimal.
    EXPECT_EQ(32u, info->MD5.size());
  }
  // Reads the configuration back from disk, to show that the saved file agrees with the one in the
  // report.
  auto saved = ResConfig::ReadFile(ReadFileBytes(root / "package/gameres/resConfig.jz"), true);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(config.Manifest.size(), saved.value().Manifest.size());
}

TEST_F(BundleBuilderTest, BuiltBundlesLoadThroughTheAssetManager) {
  StandardSources();
  // Declared before the engine so that it is destroyed after it; the manager is given only its
  // address.
  FixedResourceState state(Build().config);
  engine::Engine engine{{.dataFolder = (root / "data").string(), .packageFolder = (root / "package").string()}};
  AssetManager::CreateInstance();
  AssetManager* manager = AssetManager::Instance();
  manager->SetUpdateLink(&state);
  bool done = false;
  manager->LoadCommonAsset([&] { done = true; });
  ASSERT_TRUE(Frames(engine, [&] { return done; }));
  EXPECT_TRUE(manager->FindRecord("atlas/login")->assetBundle) << "preload from the folder settings";
  // Nothing has asked for the atlas yet: opening the preload bundle alone has to register it.
  ASSERT_EQ(1u, manager->FindRecord("atlas/login")->atlasList->size());
  auto atlas = manager->FindRecord("atlas/login")->atlasList->front();
  ASSERT_TRUE(atlas->texture());
  EXPECT_EQ(8, atlas->texture()->width());

  // This one load has to bring in material/tile and texture/tile too. The width of 2 checked below
  // shows that the picture came through both references.
  auto tpl = manager->LoadAsset<engine::SceneTemplate>("UI/Panel.prefab");
  ASSERT_TRUE(tpl);
  auto* quad = tpl->Instantiate()->FindChild("Quad");
  auto material = quad->GetComponent<engine::MeshRenderer>()->sharedMaterial();
  ASSERT_TRUE(material);
  ASSERT_TRUE(material->mainTexture());
  EXPECT_EQ(2, material->mainTexture()->width());
  auto bg = manager->LoadAsset<engine::Texture2D>("UI/Login/LoginBg.png");
  ASSERT_TRUE(bg);
  EXPECT_EQ(engine::TextureWrapMode::Clamp, bg->wrapMode());
  EXPECT_EQ(engine::FilterMode::Point, bg->filterMode());
  EXPECT_TRUE(manager->LoadAsset("Config/Data/items.json"));
}

TEST_F(BundleBuilderTest, BadSourcesAreErrors) {
  // Each case is a complete source tree, as pairs of path and content, with a piece of text the
  // error must contain.
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    const char* message;
  };
  // Both temporaries live until the end of the statement, so the pointer is still valid while the
  // string copies the bytes. The length comes from a second call, which relies on SolidPng giving
  // the same result for the same arguments.
  const std::string png(reinterpret_cast<const char*>(SolidPng(1, 1, 0, 0, 0).data()), SolidPng(1, 1, 0, 0, 0).size());
  // In the cycle case each material refers to the other. In the Icon case the folders a and b
  // differ, but both pictures map to ui/icon and collide there.
  const Case cases[] = {
      {{{"Material/A.mat", R"({"properties": {"_MainTex": {"texture": {"$asset": "Texture/None.png"}}}})"}}, "not among the sources"},
      {{{"Material/A.mat", R"({"properties": {"_X": {"texture": {"$asset": "Material/B.mat"}}}})"},
        {"Material/B.mat", R"({"properties": {"_X": {"texture": {"$asset": "Material/A.mat"}}}})"}},
       "dependency cycle"},
      {{{"Texture/Broken.png", "not a png"}}, "Texture/Broken.png"},
      {{{"UI/View.prefab", "{ nope"}}, "not JSON"},
      {{{"UI/View.prefab", R"({"children": 3})"}}, "not a list"},
      {{{"Misc/x.txt", "x"}}, "unknown resource group"},
      {{{"UI/a/Icon.png", png}, {"UI/b/Icon.png", png}}, "already in bundle ui/icon"},
      {{{"UI/bundle.json", R"({"wrapMode": "Sideways"})"}, {"UI/x.png", png}}, "wrapMode"},
  };
  for (const auto& c : cases) {
    // The files of the case before must go, or their error could be raised again in place of the
    // expected one.
    fs::remove_all(root / "src");
    for (const auto& [path, content] : c.files) Source(path, content);
    try {
      Build();
      // Records a failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const BundleBuildError& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << e.what();
    }
  }
}

}  // namespace
}  // namespace tessera
