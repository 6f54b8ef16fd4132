/*
 * Covers three small pieces the loader depends on: how an asset path splits into bundle name,
 * asset name and group, how a file ending picks an object kind, and how a queue orders entries of
 * equal priority. The tests are independent, but parsed paths land in a static cache, so the path
 * test compares cache sizes with one it has read itself instead of with fixed numbers.
 */
#include <gtest/gtest.h>

#include "assets/asset_name_info.h"
#include "assets/asset_type.h"
#include "assets/stable_priority_queue.h"
#include "engine/audio/audio_clip.h"
#include "engine/bundle/scene_template.h"
#include "engine/bundle/text_asset.h"
#include "engine/engine.h"
#include "engine/render/texture.h"

namespace tessera {
namespace {

TEST(AssetNameInfoTest, PathsNameTheirBundleAndAsset) {
  engine::Engine engine;
  struct Case {
    const char* path;
    const char* bundle;
    const char* asset;
    ResGroup group;
  };
  // The bundle is the lower-cased group plus the file name without its last ending. Folders in
  // between are dropped from the bundle but stay, with their case, in the asset name:
  // UI/Login/LoginBg.png gives ui/loginbg and Login/LoginBg.png.
  const Case cases[] = {
      {"UI/GameRoot.txt", "ui/gameroot", "GameRoot.txt", ResGroup::UI},
      {"UI/Login/LoginBg.png", "ui/loginbg", "Login/LoginBg.png", ResGroup::UI},
      {"ui/Icon.png", "ui/icon", "Icon.png", ResGroup::UI},
      {"UI/c.tar.gz", "ui/c.tar", "c.tar.gz", ResGroup::UI},
      {"map2D/1001/tilemap_1001/tile_1001_3_7.png", "map2d/tile_1001_3_7", "1001/tilemap_1001/tile_1001_3_7.png", ResGroup::Map2d},
      {"Spine/hero", "spine/hero", "hero", ResGroup::Spine},
  };
  for (const auto& c : cases) {
    const AssetNameInfo& info = AssetNameInfo::ParseAssetPath(c.path);
    EXPECT_EQ(c.bundle, info.bundleName.value_or("<null>")) << c.path;
    EXPECT_EQ(c.asset, info.assetName.value_or("<null>")) << c.path;
    EXPECT_EQ(c.group, info.resGroup) << c.path;
  }
  // Read after the table, which already holds ui/Icon.png, so the other spelling must add exactly
  // one record.
  size_t cached = AssetNameInfo::cacheSize();
  AssetNameInfo::ParseAssetPath("UI/Icon.png");
  EXPECT_EQ(cached + 1, AssetNameInfo::cacheSize()) << "ui/Icon.png and UI/Icon.png are two records";
  EXPECT_EQ(&AssetNameInfo::ParseAssetPath("UI/Icon.png"), &AssetNameInfo::ParseAssetPath("UI/Icon.png"));

  // A path with no group before a slash gives a record without names instead of an error; a group
  // that is present but unknown throws, as the last line checks.
  for (const char* empty : {"Icon.png", "/Icon.png", ""}) {
    const AssetNameInfo& info = AssetNameInfo::ParseAssetPath(empty);
    EXPECT_FALSE(info.bundleName) << empty;
    EXPECT_FALSE(info.assetName) << empty;
    EXPECT_EQ(ResGroup::None, info.resGroup);
  }
  EXPECT_EQ(cached + 1, AssetNameInfo::cacheSize()) << "empty records are not cached";
  EXPECT_THROW(AssetNameInfo::ParseAssetPath("Misc/Icon.png"), std::invalid_argument);
}

TEST(AssetTypeTest, EndingsGiveKinds) {
  using engine::ObjectType;
  EXPECT_EQ(ObjectType::Of<engine::Texture2D>(), AssetType::GetAssetType("a/b.PNG"));
  EXPECT_EQ(ObjectType::Of<engine::Texture2D>(), AssetType::GetAssetType("b.jpg"));
  EXPECT_EQ(ObjectType::Of<engine::AudioClip>(), AssetType::GetAssetType("b.Ogg"));
  EXPECT_EQ(ObjectType::Of<engine::TextAsset>(), AssetType::GetAssetType("b.json"));
  EXPECT_EQ(ObjectType::Of<engine::SceneTemplate>(), AssetType::GetAssetType("GameRoot.prefab"));
  EXPECT_TRUE(AssetType::GetAssetType("walk.anim").IsAny()) << "the animation test is not part of the mapping";
  EXPECT_TRUE(AssetType::IsAnimFile("walk.ANIM"));
  EXPECT_TRUE(AssetType::IsShaderFile("x.shader"));
  EXPECT_FALSE(AssetType::IsTextFile("txt"));
}

TEST(StablePriorityQueueTest, LowestFirstThenArrivalOrder) {
  StablePriorityQueue<std::string> q;
  q.Push("a", 100);
  q.Push("b", 100);
  q.Push("c", 0);
  q.Push("d", 100);
  q.Push("e", 0);
  std::string order;
  while (!q.empty()) order += q.Pop();
  // c and e share priority 0 and leave first in the order pushed, then a, b and d at 100.
  EXPECT_EQ("ceabd", order);
}

}  // namespace
}  // namespace tessera
