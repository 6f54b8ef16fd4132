/*
 * Loads a version's delta list from JSON and finds a delta by linear search.
 */
#include "update/res_delta_config.h"

#include "update/json_record.h"

namespace tessera {

ReadResult<ResDeltaConfig> ResDeltaConfig::Parse(std::string_view json) { return ReadJsonRecord<ResDeltaConfig>(json); }

std::string ResDeltaConfig::GetRemoteFile(int version) { return "resDelta_" + std::to_string(version) + ".json"; }

// Of entries with equal keys the first wins. The pointer leads into Deltas, so changing that
// vector invalidates it.
const ResDeltaInfo* ResDeltaConfig::Find(std::string_view bundleName, uint32_t crc, uint32_t baseCRC) const {
  for (const ResDeltaInfo& delta : Deltas) {
    if (delta.CRC == crc && delta.baseCRC == baseCRC && delta.bundleName == bundleName) return &delta;
  }
  return nullptr;
}

}  // namespace tessera
