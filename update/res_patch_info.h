#pragma once
// ResPatchInfo: the plan that turns one resource configuration into another
// — which entries' files must be fetched and which names are gone. In
// memory only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "update/res_info.h"

namespace tessera {

class ResConfig;
struct MiniResConfig;

struct ResPatchInfo {
  int32_t CurVer = 0;
  int32_t CurSvnVer = 0;
  uint32_t CurLz4CRC = 0;
  uint32_t CurLzmaCRC = 0;
  int32_t EndVer = 0;
  int32_t EndSvnVer = 0;
  uint32_t EndLz4CRC = 0;
  uint32_t EndLzmaCRC = 0;
  uint32_t CurTexCRC = 0;  // not filled
  uint32_t EndTexCRC = 0;  // not filled
  int64_t TotalFileSize = 0;         // sum of `size` over updateList (saturating)
  std::vector<ResInfo> updateList;   // entries of the newer configuration to fetch
  std::vector<std::string> removeList;  // names only the older configuration has

  // The plan from `oldConfig` to `newConfig`; none when either is missing,
  // or both have the same Version and `minNeedUpdate` is not set.
  // An entry of the new configuration is fetched when the old one lacks its
  // name or has another CRC, or (with `minNeedUpdate`) when its name is a
  // left-out resource of `deferred`. The CRC alone decides.
  static std::optional<ResPatchInfo> Generate(const ResConfig* oldConfig, const ResConfig* newConfig,
                                              bool minNeedUpdate = false, const MiniResConfig* deferred = nullptr);
};

}  // namespace tessera
