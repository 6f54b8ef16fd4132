/*
 * Works out which full script packages lie between two versions and looks up the patch joining two
 * of them. Both queries read the maps filled from the manifest's JSON.
 */
#include "update/script_version.h"

#include <algorithm>
#include <charconv>

#include "update/json_record.h"

namespace tessera {

ReadResult<ScriptVersion> ScriptVersion::Parse(std::string_view json) { return ReadJsonRecord<ScriptVersion>(json); }

std::optional<std::vector<int>> ScriptVersion::GetPatchList(int curVer, int newVer) const {
  constexpr std::string_view prefix = "script_";
  std::vector<int> versions;
  for (const auto& [key, info] : Scripts) {
    if (!std::string_view(key).starts_with(prefix)) continue;
    std::string_view rest = std::string_view(key).substr(prefix.size());
    int version = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), version);
    // A partial parse counts as failure: "script_7b" stops at the "b" and becomes 0, which the
    // range test drops whenever curVer is above 0.
    if (ec != std::errc() || end != rest.data() + rest.size()) version = 0;
    if (version >= curVer && version <= newVer) versions.push_back(version);
  }
  // The map is in text order, with "script_10" before "script_9", and unique() needs equal
  // versions side by side.
  std::sort(versions.begin(), versions.end());
  // "script_5" and "script_05" name one version; a chain step from a version
  // to itself would ask for a patch no manifest has.
  versions.erase(std::unique(versions.begin(), versions.end()), versions.end());
  // With packages 3, 5 and 9, a request from 3 to 9 returns all three, while 4 to 9 returns none.
  // Testing the size first keeps front() and back() off an empty vector.
  if (versions.size() < 2 || versions.front() != curVer || versions.back() != newVer) return std::nullopt;
  return versions;
}

const ScriptInfo* ScriptVersion::GetPatch(int from, int to) const {
  auto it = Patchs.find("patch_" + std::to_string(from) + "_" + std::to_string(to));
  return it == Patchs.end() ? nullptr : &it->second;
}

}  // namespace tessera
