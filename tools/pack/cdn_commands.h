#pragma once
// The "cdn" and "keygen" commands of tessera-pack: publishing a version of
// the game to a CDN folder, and the signing keys of the update documents.
//
//   tessera-pack cdn publish OUT --version N --res DIR [--script PKG|DIR]
//                [--zip] [--res-size R] [--framework-ver F] [--dll-version D]
//                [--force-update] [--build-time T] [--static-config FILE]
//                [--sign-key FILE] [--key KEY | --settings FILE] [--rollout P]
//                [--expires DAYS] [--deltas K]
//   tessera-pack cdn sign FILE... --sign-key FILE
//   tessera-pack keygen -o FILE
//
// A published CDN folder (a CDN root, "{cdn}/{ResDir}/android"):
//   versionConfig.json                 the version manifest (resVersion N)
//   resconfig/resConfig_N.jz           the resource configuration of version N
//   res/{name}_{CRC}[.zip]             every resource file, named by its CRC
//   resconfig/resDelta_N.json          the binary deltas to version N
//   delta/{name}_{oldCRC}_{CRC}        one delta of a resource (cdn_deltas.h)
//   script/scriptVersion.json          the script manifest
//   script/script_N                    the full script package of version N
//   script/patch_M_N                   the patch from the previous full version M
//   servers/staticconfig.txt           with --static-config (the configuration
//                                      server may serve the same folder)
// Publishing again into the same folder adds the version: resource files of
// older versions stay (their names carry their CRC), the script manifest
// keeps its entries and gains the new package and the patch to it.
//
// --res DIR is either the bundle builder's output (a "resConfig.jz" and the
// files it names as {name}_{CRC}) or a plain folder whose every file is one
// resource named by its relative path. With --zip each CDN file is a zip
// archive holding the resource file under its CRC name (type 10).
//
// With --rollout P the version manifest reaches P percent of the devices,
// each chosen by a stable bucket of its device id; the others stay on the
// last version every device was given ("rolloutFrom"). Publishing the same
// version again with another P widens (or narrows) the share; without
// --rollout it goes to everyone.
//
// A signed version manifest expires after --expires DAYS (default 30):
// clients then refuse it, as they refuse one older than what they hold,
// so a replayed old manifest can neither move them back nor freeze them.
//
// Each resource that changed gets a binary delta from its file in each of
// the previous K published versions (--deltas K, default 3; 0: none); a
// client holding such a file fetches the delta instead of the whole file.
//
// With --sign-key (a PEM Ed25519 private key from `keygen`) each update
// document gets its detached signature "{file}.sig"; without it stale
// signatures of the rewritten documents are removed. `keygen` writes the
// private key (mode 0600) and prints the public key for the build setting
// "manifestPublicKey" in settings/update.json.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/pack/pack_main.h"
#include "update/res_config.h"

namespace tessera::pack {

struct CdnPublishOptions {
  std::filesystem::path out;
  int32_t version = 0;
  std::filesystem::path resources;
  std::filesystem::path script;  // a package file or a folder of scripts; empty: no script update
  std::vector<uint8_t> luaKey;   // empty: the product's
  // Resources published as zip archives (type 10); null: none.
  std::function<bool(std::string_view bundleName)> zipEntry;
  float resSize = 1.0f;
  int frameworkVer = 1;
  int dllVersion = 0;
  bool forceUpdate = false;
  int64_t buildTime = 0;
  std::filesystem::path staticConfig;
  std::string signKeyPem;  // empty: unsigned
  // Staged rollout: the share of devices (percent) that take this version;
  // the others stay on the last version everyone was given. Empty or 100: all.
  std::optional<double> rollout;
  // Days until a signed version manifest expires (default 30); unsigned
  // manifests carry an expiry only when this is set.
  std::optional<double> expiresDays;
  // Binary deltas from each of this many previous versions (0: none).
  int deltaBases = 3;
  // Called after each resource file: done, total.
  std::function<void(size_t, size_t)> progress;
};

struct CdnPublishReport {
  ResConfig resConfig;         // as published
  size_t resourcesWritten = 0;  // files new in res/
  size_t deltasWritten = 0;     // deltas listed in resconfig/resDelta_N.json
  std::string patch;           // the patch written ("patch_M_N"), or empty
  std::vector<std::filesystem::path> signatures;
};

// Throws std::runtime_error (with the file at fault) on bad input.
CdnPublishReport PublishCdn(const CdnPublishOptions& options);

// Writes "{document}.sig"; throws std::runtime_error.
void SignDocument(const std::filesystem::path& document, std::string_view privateKeyPem);

void AddCdnCommands(CLI::App& app, std::function<int(Console&)>& run);

}  // namespace tessera::pack
