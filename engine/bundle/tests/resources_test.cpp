/*
 * Checks how long loaded assets live after their bundle closes, and which paths Resources and the
 * package accept. Resources is called through static functions, yet the tests that use it create
 * an Engine first, and the package folder it reads from comes from that engine's configuration.
 */
#include <gtest/gtest.h>

#include "engine/bundle/asset_bundle.h"
#include "engine/bundle/package_file.h"
#include "engine/bundle/resources.h"
#include "engine/bundle/scene_template.h"
#include "engine/bundle/tests/bundle_fixture.h"
#include "engine/bundle/text_asset.h"
#include "engine/render/texture.h"

namespace tessera::engine {
namespace {

using namespace testing;

TEST(ResourcesTest, LoadedAssetsOutliveTheirBundleUntilUnused) {
  Engine engine;
  BundleWriter w("textures/a");
  w.AddAsset("A", "A.png", "texture", TexturePayloadOf(SolidPng(2, 2, 1, 2, 3)));
  w.AddAsset("B", "B.txt", "text", Bytes("b"));
  auto bundle = AssetBundle::LoadFromMemory(w.Build()).value();
  // A weak pointer watches A without owning it, while b is a real owner. That difference decides
  // which of the two survives the cleanup below.
  std::weak_ptr<Asset> a = bundle->LoadAsset("A");
  std::shared_ptr<Asset> b = bundle->LoadAsset("B");
  // Passing false closes the bundle but leaves its loaded assets alive.
  bundle->Unload(false);
  EXPECT_FALSE(a.expired()) << "kept after the bundle closed";
  EXPECT_EQ(2u, Resources::keptCount());
  // Frees assets that nobody outside holds and returns how many: A goes, B stays because b still
  // points to it.
  EXPECT_EQ(1u, Resources::UnloadUnusedAssets());
  EXPECT_TRUE(a.expired());
  EXPECT_EQ(1u, Resources::keptCount()) << "still held by the caller";
}

TEST(ResourcesTest, UnloadAssetFreesReloadablePixels) {
  Engine engine;
  BundleWriter w("textures/a");
  w.AddAsset("A", "A.png", "texture", TexturePayloadOf(SolidPng(2, 2, 1, 2, 3)));
  auto bundle = AssetBundle::LoadFromMemory(w.Build()).value();
  auto tex = bundle->LoadAsset<Texture>("A");
  // Unloading drops the pixels, not the object: memory falls to 0 while the size is still known
  // and the texture counts as alive.
  Resources::UnloadAsset(tex.get());
  EXPECT_EQ(0u, tex->memoryBytes());
  EXPECT_FALSE(tex->IsDestroyed());
  EXPECT_EQ(2, tex->width());
  // Null is accepted and needs no check by the caller.
  Resources::UnloadAsset(nullptr);
}

TEST(ResourcesTest, LoadReadsThePackageResourcesFolder) {
  auto package = ScratchFolder("resources");
  // Loose pictures are plain PNG files, without the settings bytes a bundled texture starts with.
  WriteFile(package / "Resources/Textures/splash.png", SolidPng(3, 1, 9, 9, 9));
  WriteFile(package / "Resources/Config/data.txt", Bytes("hello"));
  WriteFile(package / "Resources/UI/Root.prefab", Bytes(R"({"name": "Root"})"));
  // This file exists beside the Resources folder, so the null for ../secret.txt below comes from
  // refusing the path, not from a missing file.
  WriteFile(package / "secret.txt", Bytes("outside"));
  Engine engine{EngineConfig{.packageFolder = package.string()}};
  // The extension may be left out, as here, or given, as with data.txt below.
  auto tex = std::dynamic_pointer_cast<Texture2D>(Resources::Load("Textures/splash"));
  ASSERT_TRUE(tex);
  EXPECT_EQ(3, tex->width());
  EXPECT_EQ("splash", tex->name());
  auto text = std::dynamic_pointer_cast<TextAsset>(Resources::Load("Config/data.txt"));
  ASSERT_TRUE(text);
  EXPECT_EQ("hello", text->text());
  auto root = std::dynamic_pointer_cast<SceneTemplate>(Resources::Load("UI/Root"));
  ASSERT_TRUE(root);
  EXPECT_EQ("Root", root->Instantiate()->name());
  // The file exists but is a picture, so asking for a text asset gives null instead of an object
  // of another type.
  EXPECT_EQ(nullptr, Resources::Load("Textures/splash", ObjectType::Of<TextAsset>()));
  EXPECT_EQ(nullptr, Resources::Load("../secret.txt"));
  EXPECT_EQ(nullptr, Resources::Load("Missing/thing"));
  std::filesystem::remove_all(package);
}

TEST(PackageFileTest, OnlyPathsInsideThePackage) {
  // The rule is about the form of the path, not where it ends up: ./a and a//b stay inside the
  // package and are still refused.
  for (std::string_view bad : {"", "/etc/passwd", "../x", "a/../../x", "a//b", "./a", "a/", "C:/x", "a\\b"}) {
    EXPECT_FALSE(IsSafeRelativePath(bad)) << bad;
  }
  // Two dots within a longer segment, as in c..d, are an ordinary name; a segment has to be
  // exactly .. to be refused.
  for (std::string_view good : {"a", "Textures/splash", "a.b/c..d"}) EXPECT_TRUE(IsSafeRelativePath(good)) << good;
}

}  // namespace
}  // namespace tessera::engine
