#pragma once
// Builds bundle files from a folder of source assets laid out by asset path
// (SRC/UI/Login/LoginBg.png is the asset path UI/Login/LoginBg.png). Each
// asset goes into the bundle its path names (AssetNameInfo: "ui/loginbg"),
// so files of one group that share a file name share a bundle. Bundles are
// written as OUT/<bundle name>_<CRC> (CRC-32 of the bundle file), the name
// the resource configuration gives a resource's file, and described by the
// returned configuration (also written to OUT/resConfig.jz).
//
// Sources by ending: pictures (.png .jpg .jpeg .tga) become textures, text
// (.txt .json .bytes .lua .xml .csv) text assets, .prefab scene templates,
// .mat materials, .shader shaders, .atlas interface atlases, .font fonts,
// .ogg .mp3 .wav audio clips. Templates, materials, atlases and fonts are
// JSON that refers to other assets as {"$asset": "Texture/Tile.png"}; the
// builder turns these into bundle references and makes the referring
// bundle depend on the referred one. A reference to a missing asset, a
// dependency cycle, a damaged picture or malformed JSON is an error.
//
// Settings: a "bundle.json" in a folder applies to the files in it and
// below (a nearer file overrides single keys):
//   {"preload": true, "wrapMode": "Clamp", "filterMode": "Point", "mipmaps": false,
//    "files": {"LoginBg.png": {"wrapMode": "Repeat"}}}
// A bundle is flagged preload when any of its assets is.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "update/res_config.h"

namespace tessera {

struct BundleBuildOptions {
  std::filesystem::path source;
  std::filesystem::path output;
  bool packageResources = true;  // the entries' isPackageRes
  int32_t version = 0;           // the configuration's Version
  // Called after each bundle is written: done, total, bundle name.
  std::function<void(size_t, size_t, const std::string&)> progress;
};

struct BuiltBundle {
  std::string bundleName;
  std::filesystem::path file;
  std::vector<std::string> assets;  // asset paths
  std::vector<std::string> dependencies;
  bool preload = false;
  uint32_t crc = 0;
  int64_t size = 0;
};

struct BundleBuildReport {
  std::vector<BuiltBundle> bundles;  // in bundle-name order
  ResConfig config;
  std::vector<std::string> warnings;  // skipped files
};

class BundleBuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws BundleBuildError (with the asset path at fault) on bad sources and
// std::filesystem errors on unwritable output.
BundleBuildReport BuildBundles(const BundleBuildOptions& options);

}  // namespace tessera
