/*
 * Works out from the files in a CDN folder which versions it serves and which of them can still
 * move to a newer one. Version numbers come from file names and script manifest keys, while the
 * current version and rollout base come from the version manifest. All of it is read from disk on
 * each call, so answers change once a publish has rewritten the folder.
 */
#include "tools/pack/cdn_history.h"

#include <fmt/format.h>

#include <charconv>
#include <set>
#include <stdexcept>
#include <string_view>

#include "update/config_file.h"
#include "update/script_version.h"
#include "update/version_config.h"

namespace fs = std::filesystem;

namespace tessera::pack {
namespace {

// Requires at least one character between prefix and suffix, and that all of it is one number that
// fits an int. "resConfig_12.jz" gives 12, while "resConfig_.jz" and "resConfig_12a.jz" give
// nothing.
std::optional<int> NumberAfter(std::string_view text, std::string_view prefix, std::string_view suffix) {
  if (!text.starts_with(prefix) || !text.ends_with(suffix) || text.size() <= prefix.size() + suffix.size()) {
    return std::nullopt;
  }
  const std::string_view digits = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
  int number = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

std::set<int> ResourceVersions(const fs::path& cdnRoot) {
  std::set<int> served;
  std::error_code ec;
  // With the error code passed, a folder that does not exist yet gives an empty set instead of an
  // exception.
  for (const auto& item : fs::directory_iterator(cdnRoot / "resconfig", ec)) {
    if (auto n = NumberAfter(item.path().filename().string(), "resConfig_", ".jz")) served.insert(*n);
  }
  return served;
}

// Versions with a resource configuration or a full script package on the CDN.
std::set<int> ServedVersions(const fs::path& cdnRoot, const ScriptVersion& scripts) {
  std::set<int> served = ResourceVersions(cdnRoot);
  for (const auto& [key, info] : scripts.Scripts) {
    if (auto n = NumberAfter(key, "script_", "")) served.insert(*n);
  }
  return served;
}

// Finding a list of versions is not enough: each step must also have its patch. For the chain 3,
// 5, 7 the patches 3 to 5 and 5 to 7 are both looked up.
bool PatchChainReaches(const ScriptVersion& scripts, int from, int to) {
  const auto chain = scripts.GetPatchList(from, to);
  if (!chain) return false;
  for (size_t i = 0; i + 1 < chain->size(); ++i) {
    if (!scripts.GetPatch((*chain)[i], (*chain)[i + 1])) return false;
  }
  return true;
}

}  // namespace

std::optional<VersionConfig> CurrentCdnManifest(const fs::path& cdnRoot) {
  const fs::path path = cdnRoot / VersionConfig::GetFileName();
  // A missing manifest means a new CDN, but a damaged one throws below, so it is not mistaken for
  // an empty folder.
  if (!fs::exists(path)) return std::nullopt;
  auto parsed = VersionConfig::ReadFile(path);
  if (!parsed) throw std::runtime_error(path.string() + ": " + parsed.error());
  return std::move(parsed.value());
}

std::optional<int> CurrentCdnVersion(const fs::path& cdnRoot) {
  auto manifest = CurrentCdnManifest(cdnRoot);
  if (!manifest) return std::nullopt;
  return manifest->resVersion;
}

// With version 10 given to everyone, publishing 11 returns 10. If 11 is then still rolling out
// from 10, publishing 12 also returns 10.
std::optional<int> RolloutBase(const fs::path& cdnRoot, int version) {
  auto current = CurrentCdnManifest(cdnRoot);
  if (!current) return std::nullopt;
  // A version still rolling out (or this one, published again with another
  // share) was not given to everyone: its own base stays the base.
  if (current->rollout || current->resVersion >= version) return current->rolloutFrom;
  return current->resVersion;
}

std::vector<int> EarlierResourceVersions(const fs::path& cdnRoot, int version, int count) {
  std::vector<int> earlier;
  std::set<int> served = ResourceVersions(cdnRoot);
  // The set is sorted ascending, so walking it backwards gives the newest first. Served versions
  // 3, 5, 7, 9 with version 9 and count 2 give 7, 5; a count of 0 gives an empty list.
  for (auto it = served.rbegin(); it != served.rend() && int(earlier.size()) < count; ++it) {
    if (*it < version) earlier.push_back(*it);
  }
  return earlier;
}

std::vector<std::string> UnreachableScriptWarnings(const fs::path& cdnRoot, int version) {
  const fs::path manifestPath = cdnRoot / "script" / ScriptVersion::GetFileName();
  auto text = ReadConfigText(manifestPath);
  // Without a readable script manifest there are no chains to judge, so no warnings are given.
  if (!text) return {};
  auto parsed = ScriptVersion::Parse(text.value());
  if (!parsed) return {};
  const ScriptVersion& scripts = parsed.value();
  std::vector<std::string> warnings;
  std::set<int> earlier;
  for (int served : ServedVersions(cdnRoot, scripts)) {
    if (served < version) earlier.insert(served);
  }
  // Version 1 is exempt because no lower positive version could have been published before it.
  if (earlier.empty() && version > 1) {
    warnings.push_back(fmt::format(
        "no script patch leads to version {0}: the CDN holds no earlier version, so a client installed at an "
        "earlier version stops with \"获取补丁信息失败\"; publish the installed package's version "
        "(cdn publish {1} --version N --script ... --force), then version {0} again",
        version, cdnRoot.string()));
  }
  for (int from : earlier) {
    if (PatchChainReaches(scripts, from, version)) continue;
    warnings.push_back(fmt::format(
        "clients at version {0} cannot update their scripts to version {1}: the CDN has no script package of "
        "version {0} to patch from; publish version {0} with --script (and --force), then version {1} again",
        from, version));
  }
  return warnings;
}

}  // namespace tessera::pack
