#pragma once
// A small game world for the loader tests: bundles written where the
// resource configuration says they lie — in the data folder's download
// folder, in the package folder, or packed at a byte offset inside larger
// package files — with the configuration that describes them.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "assets/asset_manager.h"
#include "assets/asset_update_link.h"
#include "engine/bundle/bundle_writer.h"
#include "engine/bundle/tests/bundle_fixture.h"
#include "engine/engine.h"
#include "testing/log_capture.h"

namespace tessera::testing {

using engine::BundleWriter;
using engine::testing::Bytes;
using engine::testing::RefJson;
using engine::testing::SolidPng;
using engine::testing::TexturePayloadOf;

// Besides the folder, the choice decides the flags: DataFolder entries have isPackageRes false,
// the other two have it true, and PackedAtOffset also adds an offset entry for each file.
enum class Placement { DataFolder, PackageFolder, PackedAtOffset };

// Gives parameterised tests a readable suffix in place of an index. The last return is reached
// only by a value outside the enum.
inline std::string PlacementName(const ::testing::TestParamInfo<Placement>& info) {
  switch (info.param) {
    case Placement::DataFolder: return "DataFolder";
    case Placement::PackageFolder: return "PackageFolder";
    case Placement::PackedAtOffset: return "PackedAtOffset";
  }
  return "?";
}

class AssetWorld {
 public:
  // Both folders are made whatever the placement, because EngineSettings names both.
  explicit AssetWorld(Placement placement) : placement_(placement) {
    root_ = engine::testing::ScratchFolder("assetworld");
    std::filesystem::create_directories(root_ / "data");
    std::filesystem::create_directories(root_ / "package");
    offsets_ = std::make_unique<internalResConfig>();
  }
  // Deletes the bundle files, so the fixtures declare their world before the engine; members are
  // destroyed in reverse order and the engine goes first.
  ~AssetWorld() { std::filesystem::remove_all(root_); }

  engine::EngineConfig EngineSettings() const {
    return {.dataFolder = (root_ / "data").string(), .packageFolder = (root_ / "package").string()};
  }
  std::filesystem::path packageFolder() const { return root_ / "package"; }

  // Writes `bytes` as the file of bundle `name` and describes it.
  void AddFile(const std::string& name, const std::vector<uint8_t>& bytes, std::vector<std::string> deps = {},
               bool preload = false) {
    ResInfo info;
    info.bundleName = name;
    // Not a checksum of the bytes but a number made from the count of entries so far: the first
    // file gets 1000, the next 1001. Loader and file agree because the same number goes into the
    // file name.
    info.CRC = 1000 + uint32_t(config_.Manifest.size());
    info.isPackageRes = placement_ != Placement::DataFolder;
    info.preload = preload;
    for (auto& d : deps) info.Dependencies.emplace_back(d);
    // The name keeps its slash, so ui/loginbg_1000 is a file in a ui folder below gameres.
    std::string plain = name + "_" + std::to_string(info.CRC);
    std::filesystem::path file;
    std::vector<uint8_t> content = bytes;
    switch (placement_) {
      case Placement::DataFolder: file = root_ / "data/gameres" / plain; break;
      case Placement::PackageFolder: file = root_ / "package/gameres" / plain; break;
      case Placement::PackedAtOffset: {
        // Other data before and after the bundle inside the package file.
        int32_t offset = 17 + int32_t(config_.Manifest.size()) * 5;
        // The start moves by 5 with each entry, giving 17, 22, 27 and so on, so no two bundles
        // share an offset. A reader that ignored the offset would meet filler bytes first, and one
        // that ran past the end would meet the 33 bytes of other filler.
        content.assign(size_t(offset), 0xA5);
        content.insert(content.end(), bytes.begin(), bytes.end());
        content.insert(content.end(), 33, 0x5A);
        // The third value reappears as the _pak ending of the file name below, so the two have to
        // change together.
        offsets_->Manifest.Add({name, offset, "pak", ""});
        file = root_ / "package/gameres" / (plain + "_pak");
        break;
      }
    }
    engine::testing::WriteFile(file, content);
    // Moved from only now, after the name and CRC have gone into the file name. The larger
    // manifest also gives the next file its own CRC and offset.
    config_.Manifest.Add(std::move(info));
  }
  void AddBundle(BundleWriter& writer, const std::string& name, std::vector<std::string> deps = {}, bool preload = false) {
    AddFile(name, writer.Build(), std::move(deps), preload);
  }
  // An entry of the configuration whose bundle file is missing.
  void AddMissing(const std::string& name) {
    ResInfo info;
    info.bundleName = name;
    // Below the 1000 from which AddFile counts, so the file name built from it cannot match a file
    // written there.
    info.CRC = 7;
    info.isPackageRes = placement_ != Placement::DataFolder;
    config_.Manifest.Add(std::move(info));
  }

  std::unique_ptr<FixedResourceState> MakeState() {
    // A copy, so the world keeps its own offsets and can make a further state later.
    auto offsets = std::make_unique<internalResConfig>(*offsets_);
    return std::make_unique<FixedResourceState>(config_, std::move(offsets));
  }

  // The standard content: pictures, a two-asset bundle, a material over a
  // texture of another bundle, an atlas, a font, shaders, a damaged file.
  void AddStandardBundles() {
    BundleWriter bg("ui/loginbg");
    bg.AddAsset("LoginBg", "Login/LoginBg.png", "texture", TexturePayloadOf(SolidPng(4, 2, 200, 10, 10)));
    AddBundle(bg, "ui/loginbg");

    // Both assets carry the object name Panel, so only path and kind tell them apart.
    BundleWriter panel("ui/panel");
    panel.AddAsset("Panel", "Panel.prefab", "template", Bytes(R"({"name": "Panel"})"));
    panel.AddAsset("Panel", "Panel.txt", "text", Bytes("panel text"));
    AddBundle(panel, "ui/panel");

    BundleWriter tex("texture/tile");
    tex.AddAsset("Tile", "Tile.png", "texture", TexturePayloadOf(SolidPng(2, 2, 0, 0, 255)));
    AddBundle(tex, "texture/tile");

    // The picture is named in the payload and its bundle is listed as a dependency as well, so
    // that it can be opened first. The shader is given by name alone; the preload bundle
    // common/allshader below supplies it.
    BundleWriter mat("material/tile");
    mat.AddAsset("Tile", "Tile.mat", "material",
                 Bytes(R"({"shader": "Game/GrayScene", "properties": {"_MainTex": {"texture": )" +
                       RefJson("texture/tile", "Tile", "texture") + "}}}"));
    AddBundle(mat, "material/tile", {"texture/tile"});

    // A second user of texture/tile, so tests can have two bundles depend on the same one.
    BundleWriter mat2("material/tile2");
    mat2.AddAsset("Tile2", "Tile2.mat", "material",
                  Bytes(R"({"properties": {"_MainTex": {"texture": )" + RefJson("texture/tile", "Tile", "texture") + "}}}"));
    AddBundle(mat2, "material/tile2", {"texture/tile"});

    BundleWriter atlas("atlas/login");
    atlas.AddAsset("Login", "Login.png", "texture", TexturePayloadOf(SolidPng(8, 8, 0, 255, 0)));
    // Uses the Login picture added just above to the same bundle, which is why no dependency is
    // listed.
    atlas.AddAsset("Login", "Login.atlas", "atlas", Bytes(R"({"texture": )" + RefJson("", "Login", "texture") + "}"));
    AddBundle(atlas, "atlas/login");

    BundleWriter font("font/main");
    font.AddAsset("Main", "Main.font", "font", Bytes(R"({"size": 20})"));
    AddBundle(font, "font/main");

    BundleWriter shaders("common/allshader");
    shaders.AddAsset("GrayScene", "GrayScene.shader", "shader", Bytes(R"({"name": "Game/GrayScene", "renderQueue": 3000})"));
    shaders.AddAsset("Outline", "Outline.shader", "shader", Bytes(R"({"name": "Game/Outline"})"));
    AddBundle(shaders, "common/allshader", {}, true);

    // This file exists, so loading fails on its content, whereas config/gone fails because there
    // is no file to read.
    AddFile("config/broken", Bytes("this is not a bundle"));
    AddMissing("config/gone");
  }

  // `count` one-text bundles "config/item<i>".
  void AddItems(int count) {
    for (int i = 0; i < count; ++i) {
      std::string name = "config/item" + std::to_string(i);
      // Each text carries its number, so a test can tell which bundle answered: "item 3" comes
      // from config/item3.
      BundleWriter w(name);
      w.AddAsset("item" + std::to_string(i), "item.txt", "text", Bytes("item " + std::to_string(i)));
      AddBundle(w, name);
    }
  }

 private:
  Placement placement_;
  std::filesystem::path root_;
  ResConfig config_;
  std::unique_ptr<internalResConfig> offsets_;
};

// The engine log's errors and exceptions (GameDebug passes them on there).
class ErrorLog {
 public:
  bool Has(std::string_view text) const {
    for (const auto& line : Lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> Lines() const { return log_.Errors(); }

 private:
  LogCapture log_;
};

// Runs frames (worker jobs finished before each) until `done`, at most `frames`.
template <class Done>
bool Frames(engine::Engine& engine, Done done, int frames = 200) {
  return engine::testing::Settle(engine, done, frames);
}

}  // namespace tessera::testing
