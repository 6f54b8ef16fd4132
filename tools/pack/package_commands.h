#pragma once
// The "package" commands of tessera-pack:
//
//   tessera-pack package build --settings FILE --scripts DIR --assets DIR
//       [--builtin DIR] [--res-version N] [--svn N] [--pack-offsets] -o OUT
//
// lays out an installed package folder OUT:
//   GameSettingDataV2     the settings file (a JSON object); --res-version and
//                         --svn replace its "resVersion" and "svnVersion",
//                         otherwise the file's values are used below
//   resConfig.jz          every bundle of --assets (built as by "bundle
//                         build") with its CRC-32, MD5, size, dependencies
//                         and preload flag, all marked as package resources;
//                         Version and svnVersion as above
//   gameres/<name>_<CRC>  the bundles; with --pack-offsets each bundle lies
//                         at an offset inside the larger package file
//                         gameres/<name>_<CRC>_pak (after a header naming it),
//                         described by
//   internalResConfig.jz  the offsets and suffixes of the packed bundles
//   script                the script package of every .lua and .pb file of
//                         --scripts, with the product's cipher key; its
//                         script version is the resource version
//   the built-in assets   the framework's defaults (the launcher's templates
//                         and pictures, "Textures/GameLanData.txt"), with the
//                         files of --builtin added over them; an empty
//                         translation table when neither has one
// OUT must be missing, empty or an earlier package (it is then replaced).

#include <CLI/CLI.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/pack/pack_main.h"

namespace tessera::pack {

struct PackageOptions {
  std::filesystem::path settings, scripts, assets, output;
  std::vector<std::filesystem::path> builtin;  // copied in order, later ones over earlier ones
  std::optional<int32_t> resVersion, svnVersion;
  bool packOffsets = false;
};

struct PackageReport {
  size_t bundles = 0, scripts = 0, builtinFiles = 0;
  int32_t resVersion = 0, svnVersion = 0;
  std::vector<std::string> warnings;
};

// Throws std::runtime_error (or BundleBuildError) saying what is wrong.
PackageReport BuildPackage(const PackageOptions& options, Console& console);

// The framework's built-in defaults compiled into the tool.
std::filesystem::path DefaultBuiltinFolder();

// Adds the commands to `app`; each sets `run` to its action when chosen.
void AddPackageCommands(CLI::App& app, std::function<int(Console&)>& run);

}  // namespace tessera::pack
