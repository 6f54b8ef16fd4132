/*
 * Tests a single bundle record without an asset manager: reference and loading counts, closing,
 * cached lookups and the release of atlas textures. Bundles are built in memory and opened through
 * the engine, which each test owns as a fixture member. Atlas records also join a list shared by
 * all records, and the static unload functions walk that list.
 */
#include <gtest/gtest.h>

#include "assets/asset_bundle_info.h"
#include "assets/tests/asset_world.h"
#include "engine/bundle/text_asset.h"
#include "engine/render/atlas_usage.h"
#include "engine/render/texture.h"

namespace tessera {
namespace {

using namespace testing;

// An empty component, needed only because a routine has to run on some component.
class Runner : public engine::Component {};

class AssetBundleInfoTest : public ::testing::Test {
 protected:
  std::shared_ptr<engine::AssetBundle> Bundle(BundleWriter& w) {
    auto b = engine::AssetBundle::LoadFromMemory(w.Build());
    EXPECT_TRUE(b) << b.error();
    return b.value();
  }
  // Builds a bundle with two assets of the same name, a 4x4 texture and an atlas whose JSON refers
  // to that texture. For "a" the record is named "atlas/a" and its atlasName becomes "a".
  std::shared_ptr<AssetBundleInfo> AtlasRecord(const std::string& name) {
    BundleWriter w("atlas/" + name);
    w.AddAsset(name, name + ".png", "texture", TexturePayloadOf(SolidPng(4, 4, 1, 2, 3)));
    w.AddAsset(name, name + ".atlas", "atlas", Bytes(R"({"texture": )" + RefJson("", name, "texture") + "}"));
    auto record = std::make_shared<AssetBundleInfo>("atlas/" + name);
    record->Load(Bundle(w));
    return record;
  }
  // Steps frames until the caching routine has ended, so the record's cache can be checked right
  // after the call. The record must stay alive until then.
  void Cache(AssetBundleInfo& record) {
    auto* runner = engine::SceneObject::Create("runner")->AddComponent<Runner>();
    runner->StartRoutine(record.CacheAllAssetAsync());
    ASSERT_TRUE(Frames(engine, [&] { return runner->RoutineCount() == 0; }));
  }
  engine::Engine engine;
};

// Each path has its own count, while refCount() gives the number of paths still held. Two adds and
// one delete of "a" leave 1; the second delete removes the path and leaves 0. Deleting an unknown
// path changes nothing, and adding "a" once and "b" twice gives 2.
TEST_F(AssetBundleInfoTest, ReferenceCountsCountPaths) {
  AssetBundleInfo r("ui/x");
  r.AddRef("a");
  r.AddRef("a");
  r.DelRef("a");
  EXPECT_EQ(1, r.refCount());
  r.DelRef("a");
  EXPECT_EQ(0, r.refCount());
  EXPECT_TRUE(r.refBundles.empty());
  r.DelRef("never");
  r.AddRef("a");
  r.AddRef("b");
  r.AddRef("b");
  EXPECT_EQ(2, r.refCount());
}

// A loading count and a path reference each block Unload on their own, so each is tested while the
// other is absent. After closing, lookups give null or false.
TEST_F(AssetBundleInfoTest, UnloadWaitsUntilUnused) {
  BundleWriter w("ui/x");
  w.AddAsset("x", "x.txt", "text", Bytes("x"));
  AssetBundleInfo r("ui/x", Bundle(w));
  r.AddLoadingCount();
  EXPECT_FALSE(r.Unload());
  EXPECT_TRUE(r.assetBundle);
  r.DelLoaingCount();
  r.AddRef("UI/x.txt");
  EXPECT_FALSE(r.Unload());
  r.DelRef("UI/x.txt");
  EXPECT_TRUE(r.Unload());
  EXPECT_FALSE(r.assetBundle);
  EXPECT_TRUE(r.Unload()) << "also when not open";
  EXPECT_EQ(nullptr, r.LoadAsset("x.txt", engine::ObjectType::Any()));
  EXPECT_FALSE(r.Contains("x.txt"));
  EXPECT_FALSE(r.LoadAllAsset());
}

TEST_F(AssetBundleInfoTest, CachedAssetsAnswerRequests) {
  BundleWriter one("ui/one");
  one.AddAsset("Only", "Only.png", "texture", TexturePayloadOf(SolidPng(1, 1, 0, 0, 0)));
  AssetBundleInfo single("ui/one", Bundle(one));
  // A second record over the bundle that is already open. With one asset, caching fills onlyAsset
  // and leaves assetList unset.
  auto singleRecord = std::make_shared<AssetBundleInfo>("ui/one", single.assetBundle);
  Cache(*singleRecord);
  EXPECT_TRUE(singleRecord->onlyAsset);
  EXPECT_FALSE(singleRecord->assetList);

  BundleWriter two("ui/two");
  two.AddAsset("Icon", "Icon.png", "texture", TexturePayloadOf(SolidPng(1, 1, 0, 0, 0)));
  two.AddAsset("Icon", "Icon.txt", "text", Bytes("icon"));
  auto pair = std::make_shared<AssetBundleInfo>("ui/two", Bundle(two));
  Cache(*pair);
  ASSERT_TRUE(pair->assetList);
  EXPECT_EQ(2u, pair->assetList->size());
  using engine::ObjectType;
  EXPECT_TRUE(pair->FindAsset("Sub/Icon.png", ObjectType::Any())) << "the general kind matches by name";
  EXPECT_TRUE(std::dynamic_pointer_cast<engine::TextAsset>(pair->FindAsset("Icon.txt", ObjectType::Of<engine::TextAsset>())));
  EXPECT_TRUE(pair->FindAsset("Icon.png", ObjectType::Of<engine::Texture2D>()));
  // A specific kind must match exactly: the stored Texture2D is not found when its base kind
  // Texture is asked for.
  EXPECT_FALSE(pair->FindAsset("Icon.png", ObjectType::Of<engine::Texture>())) << "not an asset of a derived kind";
  EXPECT_FALSE(pair->FindAsset("icon.png", ObjectType::Any())) << "exact names";
  EXPECT_FALSE(pair->FindAsset("Missing.png", ObjectType::Any()));
}

TEST_F(AssetBundleInfoTest, OneAtlasPerFrameRoundRobin) {
  auto a = AtlasRecord("a"), b = AtlasRecord("b"), c = AtlasRecord("c");
  EXPECT_EQ("a", a->atlasName);
  ASSERT_EQ(3u, AssetBundleInfo::atlasAssetBundleList().size());
  EXPECT_EQ(-1, AssetBundleInfo::unloadAtlasIndex());
  std::vector<int> examined;
  // The index starts at -1 and moves on by one per call, so four calls over three records examine
  // 0, 1, 2 and then 0 again.
  for (int i = 0; i < 4; ++i) {
    AssetBundleInfo::UnloadOneUnusedAtlas();
    examined.push_back(AssetBundleInfo::unloadAtlasIndex());
  }
  EXPECT_EQ((std::vector<int>{0, 1, 2, 0}), examined);
  EXPECT_EQ(3u, AssetBundleInfo::GetAllAtlas().size());
  EXPECT_EQ(0u, a->atlasList->front()->texture()->memoryBytes()) << "idle atlases are released";
}

TEST_F(AssetBundleInfoTest, AReleasedAtlasWaitsForANewDrawCall) {
  auto a = AtlasRecord("a");
  bool drawing = false;
  // The test reads drawing by reference, so changing the variable below switches the atlas between
  // drawn and idle.
  engine::AtlasUsage::SetActiveTest([&](std::string_view name) { return drawing && name == "a"; });
  auto& tex = *a->atlasList->front()->texture();

  drawing = true;
  AssetBundleInfo::UnloadUnusedAtlas();
  EXPECT_TRUE(tex.pixelsResident()) << "drawn: kept";
  drawing = false;
  AssetBundleInfo::UnloadUnusedAtlas();
  EXPECT_FALSE(tex.pixelsResident()) << "idle on the first check: released";
  EXPECT_FALSE(a->firstCheckAtlas);

  // Reading the pixels makes them resident again but does not count as a draw call, so the next
  // ordinary sweep leaves them alone.
  tex.pixels();  // drawn again by the engine, without a new draw call
  AssetBundleInfo::UnloadUnusedAtlas();
  EXPECT_TRUE(tex.pixelsResident()) << "not released again without a new draw call";

  // A noted draw call makes the atlas eligible for release again once it is idle.
  engine::AtlasUsage::NoteDrawCall("V2_a");
  engine::AtlasUsage::NoteDrawCall("a");
  AssetBundleInfo::UnloadUnusedAtlas();
  EXPECT_FALSE(tex.pixelsResident()) << "used since, idle now: released";

  tex.pixels();
  // While a load is counted, UnloadAtlas refuses and returns false. The full sweep after it
  // succeeds although no draw call was noted since the last release.
  a->AddLoadingCount();
  EXPECT_FALSE(a->UnloadAtlas());
  a->DelLoaingCount();
  AssetBundleInfo::UnloadUnusedAtlas(true);
  EXPECT_FALSE(tex.pixelsResident()) << "the full sweep releases regardless";
}

}  // namespace
}  // namespace tessera
