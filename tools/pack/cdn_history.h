#pragma once
// What a CDN folder already serves, read before and after `cdn publish` so
// the tool can refuse to move clients back and warn about clients that can
// no longer reach the new version's scripts.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "update/version_config.h"

namespace tessera::pack {

// The version the folder's version manifest names; nothing for a new CDN.
// Throws std::runtime_error when the manifest is there but unreadable.
std::optional<int> CurrentCdnVersion(const std::filesystem::path& cdnRoot);
// The folder's version manifest; nothing for a new CDN. Throws likewise.
std::optional<VersionConfig> CurrentCdnManifest(const std::filesystem::path& cdnRoot);

// The version that devices outside a staged rollout of `version` are kept
// on: the last version the folder gave to every device.
std::optional<int> RolloutBase(const std::filesystem::path& cdnRoot, int version);

// The newest `count` versions below `version` whose resource configuration
// the folder serves, newest first.
std::vector<int> EarlierResourceVersions(const std::filesystem::path& cdnRoot, int version, int count);

// Warnings, one per line of advice, about served versions below `version`
// whose clients find no chain of script patches up to `version`.
std::vector<std::string> UnreachableScriptWarnings(const std::filesystem::path& cdnRoot, int version);

}  // namespace tessera::pack
