#pragma once
// What a CDN folder already serves, read before and after `cdn publish` so
// the tool can refuse to move clients back and warn about clients that can
// no longer reach the new version's scripts.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessera::pack {

// The version the folder's version manifest names; nothing for a new CDN.
// Throws std::runtime_error when the manifest is there but unreadable.
std::optional<int> CurrentCdnVersion(const std::filesystem::path& cdnRoot);

// Warnings, one per line of advice, about served versions below `version`
// whose clients find no chain of script patches up to `version`.
std::vector<std::string> UnreachableScriptWarnings(const std::filesystem::path& cdnRoot, int version);

}  // namespace tessera::pack
