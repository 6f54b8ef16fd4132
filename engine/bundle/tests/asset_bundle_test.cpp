/*
 * Writes small bundles to a scratch folder or to memory, opens them and checks what comes out:
 * lookup by name and kind, references between bundles, both forms of unloading, asynchronous
 * loads, registered kinds and damaged payloads. The fixture holds one live engine and writes
 * bundles that refer to each other by bundle name, not by file name. Such a reference resolves
 * only while the named bundle is open, so the order of opening matters. Loaded objects are shared
 * by their bundle, so repeated loads are compared by pointer.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/bundle/asset_bundle.h"
#include "engine/bundle/asset_kinds.h"
#include "engine/bundle/tests/bundle_fixture.h"
#include "engine/bundle/text_asset.h"
#include "engine/log/engine_log.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "engine/render/ui_atlas.h"
#include "testing/log_capture.h"

namespace tessera::engine {
namespace {

using namespace testing;

// The contents are chosen so that one bundle has two kinds under one name, one needs another
// bundle and one is self-contained.
class AssetBundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = ScratchFolder("assetbundle");
    // textures/bg: a texture and a text of the same name.
    BundleWriter tex("textures/bg");
    tex.AddAsset("Bg", "Bg.png", "texture", TexturePayloadOf(SolidPng(8, 4, 255, 0, 0)));
    tex.AddAsset("Bg", "Bg.txt", "text", Bytes("notes"));
    tex.WriteFile(dir / "textures_bg");
    // material/bg: a material using that texture.
    BundleWriter mat("material/bg");
    mat.AddAsset("BgMat", "BgMat.mat", "material",
                 Bytes(R"({"shader": "Unlit/Texture", "renderQueue": 3100, "keywords": ["FOG"], "properties": {
                   "_MainTex": {"texture": )" + RefJson("textures/bg", "Bg", "texture") + R"(, "offset": [0.5, 0]},
                   "_Color": {"color": [1, 0, 0, 0.5]}, "_Cutoff": {"float": 0.25}, "_Stencil": {"int": 3}}})"));
    mat.AddDependency("textures/bg");
    mat.WriteFile(dir / "material_bg");
    // atlas/login: an atlas over its own texture.
    BundleWriter atlas("atlas/login");
    atlas.AddAsset("Login", "Login.png", "texture", TexturePayloadOf(SolidPng(16, 16, 0, 255, 0)));
    atlas.AddAsset("Login", "Login.atlas", "atlas",
                   Bytes(R"({"texture": )" + RefJson("", "Login", "texture") +
                         R"(, "sprites": [{"name": "btn", "x": 1, "y": 2, "width": 3, "height": 4, "border": [1, 1, 0, 0]}]})"));
    atlas.WriteFile(dir / "atlas_login");
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
  }
  // A failed open is reported without ending the test, since a fatal assertion cannot be used in a
  // function that returns a value. The caller then gets null.
  std::shared_ptr<AssetBundle> Open(const char* file) {
    auto b = AssetBundle::LoadFromFile((dir / file).string());
    EXPECT_TRUE(b) << b.error();
    return b ? b.value() : nullptr;
  }

  // Declared first and so destroyed last, after the log capture and the path. Only one engine may
  // exist in the process, so a test using this fixture cannot build another.
  Engine engine;
  std::filesystem::path dir;
  tessera::testing::LogCapture log;
};

TEST_F(AssetBundleTest, LoadsByNameAndKind) {
  auto bundle = Open("textures_bg");
  ASSERT_TRUE(bundle);
  EXPECT_EQ("textures/bg", bundle->name());
  EXPECT_TRUE(bundle->Contains("Bg"));
  EXPECT_TRUE(bundle->Contains("bg")) << "names also match ignoring case";
  EXPECT_FALSE(bundle->Contains("Other"));

  auto tex = bundle->LoadAsset<Texture>("Bg");
  ASSERT_TRUE(tex);
  EXPECT_EQ(8, tex->width());
  EXPECT_EQ(TextureWrapMode::Clamp, tex->wrapMode());
  EXPECT_EQ((Color{1, 0, 0, 1}), tex->GetPixel(3, 3));
  EXPECT_EQ(tex, bundle->LoadAsset<Texture2D>("bg")) << "loaded once, kept by the bundle";
  auto text = bundle->LoadAsset<TextAsset>("Bg");
  ASSERT_TRUE(text);
  EXPECT_EQ("notes", text->text());
  // The name matches, but neither entry is a material, so the result is null rather than an object
  // of another type.
  EXPECT_EQ(nullptr, bundle->LoadAsset<Material>("Bg"));
  EXPECT_EQ(2u, bundle->LoadAllAssets().size());
  EXPECT_EQ(1u, bundle->LoadAllAssets(ObjectType::Of<TextAsset>()).size());
}

TEST_F(AssetBundleTest, ReferencesResolveAcrossOpenBundles) {
  auto textures = Open("textures_bg");
  // The texture bundle must be open before BgMat is loaded, or the material's reference to it
  // finds nothing.
  auto materials = Open("material_bg");
  auto m = materials->LoadAsset<Material>("BgMat");
  ASSERT_TRUE(m);
  EXPECT_EQ("BgMat", m->name());
  EXPECT_EQ("Unlit/Texture", m->shader()->name());
  EXPECT_EQ(3100, m->renderQueue());
  EXPECT_TRUE(m->IsKeywordEnabled("FOG"));
  EXPECT_EQ(textures->LoadAsset<Texture>("Bg"), m->mainTexture());
  EXPECT_EQ((Vector2{0.5f, 0}), m->GetTextureOffset("_MainTex"));
  EXPECT_EQ((Color{1, 0, 0, 0.5f}), m->color());
  EXPECT_FLOAT_EQ(0.25f, m->GetFloat("_Cutoff"));
  EXPECT_EQ(3, m->GetInt("_Stencil"));
}

// Only the dependent bundle is opened. The material must still load, with a null texture and a log
// line in place of a failure.
TEST_F(AssetBundleTest, MissingDependencyLeavesAnEmptySlot) {
  auto materials = Open("material_bg");
  auto m = materials->LoadAsset<Material>("BgMat");
  ASSERT_TRUE(m);
  EXPECT_EQ(nullptr, m->mainTexture());
  EXPECT_FALSE(log.lines().empty());
}

// The name stored in the bundle is what must be unique: textures/bg is looked up, although the
// file is called textures_bg.
TEST_F(AssetBundleTest, OneOpenBundlePerName) {
  auto first = Open("textures_bg");
  auto second = AssetBundle::LoadFromFile((dir / "textures_bg").string());
  EXPECT_FALSE(second);
  EXPECT_NE(std::string::npos, second.error().find("already open"));
  EXPECT_EQ(first, AssetBundle::FindLoaded("textures/bg"));
  first->Unload(false);
  EXPECT_EQ(nullptr, AssetBundle::FindLoaded("textures/bg"));
  EXPECT_TRUE(AssetBundle::LoadFromFile((dir / "textures_bg").string())) << "closed bundles open again";
}

TEST_F(AssetBundleTest, UnloadKeepsOrDestroysLoadedAssets) {
  auto bundle = Open("textures_bg");
  auto tex = bundle->LoadAsset<Texture>("Bg");
  bundle->Unload(false);
  EXPECT_FALSE(bundle->isOpen());
  EXPECT_EQ(nullptr, bundle->LoadAsset("Bg"));
  EXPECT_FALSE(tex->IsDestroyed());
  EXPECT_EQ(8, tex->width());

  auto again = Open("textures_bg");
  auto tex2 = again->LoadAsset<Texture>("Bg");
  // tex is still held here, so the new texture cannot have been given its address and the
  // comparison means something.
  EXPECT_NE(tex, tex2) << "a fresh open loads fresh objects";
  again->Unload(true);
  EXPECT_TRUE(tex2->IsDestroyed());
  EXPECT_EQ(0u, tex2->memoryBytes());
}

TEST_F(AssetBundleTest, AtlasTexturesReleaseAndReloadWhileOpen) {
  auto bundle = Open("atlas_login");
  auto atlas = bundle->LoadAsset<UIAtlas>("Login");
  ASSERT_TRUE(atlas);
  ASSERT_TRUE(atlas->texture());
  EXPECT_EQ("Login", atlas->texture()->name());
  const UISpriteData* btn = atlas->GetSprite("btn");
  ASSERT_NE(nullptr, btn);
  EXPECT_EQ(3, btn->width);
  EXPECT_EQ(1, btn->borderRight);
  EXPECT_TRUE(atlas->ReleaseTextures());
  EXPECT_EQ(0u, atlas->texture()->memoryBytes());
  // Reading a pixel is what brings the released texture back, so this must come before the size
  // check: 16 x 16 pixels of 4 bytes make 1024.
  EXPECT_EQ((Color{0, 1, 0, 1}), atlas->texture()->GetPixel(5, 5)) << "reloaded from the open bundle";
  EXPECT_EQ(16u * 16 * 4, atlas->texture()->memoryBytes());
  bundle->Unload(false);
  atlas->ReleaseTextures();
  EXPECT_EQ(Color::clear(), atlas->texture()->GetPixel(5, 5)) << "closed bundle: nothing to reload from";
}

TEST_F(AssetBundleTest, AsynchronousOpenAndLoads) {
  auto textures = AssetBundle::LoadFromFileAsync((dir / "textures_bg").string());
  auto missing = AssetBundle::LoadFromFileAsync((dir / "nothing").string());
  EXPECT_FALSE(textures->isDone());
  ASSERT_TRUE(Settle(engine, [&] { return textures->isDone() && missing->isDone(); }));
  ASSERT_TRUE(textures->assetBundle()) << textures->error();
  EXPECT_TRUE(textures->assetBundle()->LoadAllAssetsAsync()->isDone())
      << "a small bundle's pictures were decoded by the open's worker";
  // A failed open also counts as done; a null bundle and an error text tell it apart.
  EXPECT_EQ(nullptr, missing->assetBundle());
  EXPECT_NE(std::string::npos, missing->error().find("cannot open")) << missing->error();

  auto materials = AssetBundle::LoadFromFile((dir / "material_bg").string()).value();
  auto all = materials->LoadAllAssetsAsync();
  auto one = textures->assetBundle()->LoadAssetAsync("Bg", ObjectType::Of<Texture>());
  ASSERT_TRUE(Settle(engine, [&] { return all->isDone() && one->isDone(); }));
  ASSERT_EQ(1u, all->allAssets().size());
  auto m = std::dynamic_pointer_cast<Material>(all->asset());
  ASSERT_TRUE(m);
  EXPECT_EQ(one->asset(), m->mainTexture()) << "async loads share the bundle's objects";
  EXPECT_EQ(one->asset(), textures->assetBundle()->LoadAsset("Bg", ObjectType::Of<Texture>()));
}

// Unloading while a load is pending must not leave the request waiting forever: it completes with
// no assets. Starting a load on the closed bundle gives a null request instead, so callers must
// check for that.
TEST_F(AssetBundleTest, AsyncLoadOfAClosedBundleFinishesEmpty) {
  auto bundle = Open("textures_bg");
  auto all = bundle->LoadAllAssetsAsync();
  bundle->Unload(true);
  ASSERT_TRUE(Settle(engine, [&] { return all->isDone(); }));
  EXPECT_TRUE(all->allAssets().empty());
  EXPECT_EQ(nullptr, bundle->LoadAllAssetsAsync());
}

// Kinds are open for extension: another part of the engine registers its own.
class Widget : public Asset {
 public:
  std::string shape;
};

TEST_F(AssetBundleTest, RegisteredKindsLoadAndResetWithTheEngine) {
  AssetKinds::Register({"widget", [](const AssetLoadInput& in) -> AssetLoadResult {
                          auto w = std::make_shared<Widget>();
                          w->shape.assign(in.payload.begin(), in.payload.end());
                          return std::shared_ptr<Asset>(w);
                        }});
  BundleWriter w("ui/widgets");
  w.AddAsset("Btn", "Btn.widget", "widget", Bytes("round"));
  // Writing an entry of an unregistered kind and opening its bundle both succeed; only loading
  // that entry gives null.
  w.AddAsset("Odd", "Odd.thing", "unknown-kind", Bytes("?"));
  auto bundle = AssetBundle::LoadFromMemory(w.Build()).value();
  auto widget = bundle->LoadAsset<Widget>("Btn");
  ASSERT_TRUE(widget);
  EXPECT_EQ("round", widget->shape);
  // The loader sets no name, so this one must have come from the bundle entry.
  EXPECT_EQ("Btn", widget->name());
  EXPECT_EQ(nullptr, bundle->LoadAsset("Odd"));
  EXPECT_TRUE(AssetKinds::Find("texture")) << "built-ins stay beside added kinds";
}

// Uses no fixture, because a fixture engine would make the constructors here throw. The first
// engine ends with its block, and its destructor renews the per-engine state before second is
// built.
TEST(AssetKindsTest, AddedKindsAreGoneInTheNextEngine) {
  { Engine first; AssetKinds::Register({"widget", nullptr}); }
  Engine second;
  EXPECT_FALSE(AssetKinds::Find("widget"));
  EXPECT_TRUE(AssetKinds::Find("material"));
}

// A PNG made only of a header claiming `width` x `height` RGBA pixels.
std::vector<uint8_t> PngHeaderOnly(uint32_t width, uint32_t height) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto be32 = [](std::vector<uint8_t>& out, uint32_t v) {
    // Most significant byte first, as PNG requires: 16000 is 0x3E80 and becomes 00 00 3E 80.
    for (int i = 3; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
  };
  // The type shares a buffer with the data because the checksum covers both, while the length
  // field does not count the type.
  std::vector<uint8_t> ihdr = {'I', 'H', 'D', 'R'};
  be32(ihdr, width);
  be32(ihdr, height);
  // Bit depth 8 and colour type 6 (RGBA), then compression, filter and interlace methods. With two
  // 4-byte sizes this makes 13 bytes of data.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  be32(png, 13);
  png.insert(png.end(), ihdr.begin(), ihdr.end());
  be32(png, BundleCrc32(ihdr));  // PNG chunks use the same CRC-32
  return png;
}

// Bad entries of several sorts sit beside one good one. None may keep the bundle from opening or
// the good entry from loading.
TEST_F(AssetBundleTest, DamagedAssetsFailAlone) {
  BundleWriter w("damaged/mix");
  w.AddAsset("pic", "pic.png", "texture", TexturePayloadOf(Bytes("not a picture")));
  // A few bytes claiming a gigabyte of pixels are refused before allocating them.
  w.AddAsset("huge", "huge.png", "texture", TexturePayloadOf(PngHeaderOnly(16000, 16000)));
  // So is a chunk claiming 600 MB in a file of a few bytes.
  std::vector<uint8_t> shortPng = PngHeaderOnly(2, 2);
  // The big-endian length 0x25000000 is 620756992, but only three data bytes follow. With just 2 x
  // 2 pixels claimed, the picture passes the expansion check and reaches the chunk check.
  shortPng.insert(shortPng.end(), {0x25, 0x00, 0x00, 0x00, 'I', 'D', 'A', 'T', 1, 2, 3});
  w.AddAsset("short", "short.png", "texture", TexturePayloadOf(shortPng));
  w.AddAsset("mat", "mat.mat", "material", Bytes("{ not json"));
  w.AddAsset("ok", "ok.txt", "text", Bytes("fine"));
  auto bundle = AssetBundle::LoadFromMemory(w.Build()).value();
  EXPECT_EQ(nullptr, bundle->LoadAsset("pic"));
  EXPECT_EQ(nullptr, bundle->LoadAsset("huge"));
  EXPECT_EQ(nullptr, bundle->LoadAsset("short"));
  // The file is 33 bytes long, which at 1032 * 32 allows 1089792 bytes, while 16000 x 16000 pixels
  // of 4 bytes need 1024000000.
  EXPECT_TRUE(log.Contains("16000x16000 pixels, more than its picture can hold"));
  EXPECT_TRUE(log.Contains("a PNG chunk runs past its end"));
  EXPECT_EQ(nullptr, bundle->LoadAsset("mat"));
  EXPECT_EQ(1u, bundle->LoadAllAssets().size());
  auto all = bundle->LoadAllAssetsAsync();
  ASSERT_TRUE(Settle(engine, [&] { return all->isDone(); }));
  EXPECT_EQ(1u, all->allAssets().size());
  EXPECT_GE(log.lines().size(), 2u);
}

}  // namespace
}  // namespace tessera::engine
