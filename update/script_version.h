#pragma once
// ScriptVersion: the script manifest on the CDN ("script/scriptVersion.json"):
// the full script packages ("script_N") and the patches between versions
// ("patch_A_B").

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/json_helper.h"
#include "update/read_result.h"

namespace tessera {

struct ScriptInfo {
  std::string name;  // file name under the CDN's "script" folder
  int64_t size = 0;  // bytes
  std::string md5;   // 32 upper-case hex digits

  TESSERA_JSON_FIELDS(name, size, md5)
  bool operator==(const ScriptInfo&) const = default;
};

class ScriptVersion {
 public:
  std::map<std::string, ScriptInfo> Patchs;   // "patch_{A}_{B}": from version A to B
  std::map<std::string, ScriptInfo> Scripts;  // "script_{N}": full package of version N

  TESSERA_JSON_FIELDS(Patchs, Scripts)

  static ReadResult<ScriptVersion> Parse(std::string_view json);
  static std::string GetFileName() { return "scriptVersion.json"; }

  // The versions of the full packages from curVer to newVer (both
  // included), ascending; none unless it holds at least two versions, the
  // first is curVer and the last newVer. A "script_" key whose rest is not
  // a decimal number counts as version 0.
  std::optional<std::vector<int>> GetPatchList(int curVer, int newVer) const;
  // The patch from version `from` to `to`, when the manifest lists it.
  const ScriptInfo* GetPatch(int from, int to) const;
};

}  // namespace tessera
