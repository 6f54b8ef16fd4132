#pragma once
// ResDeltaConfig: the binary deltas a CDN offers for one resource version
// ("resconfig/resDelta_N.json", beside "resConfig_N.jz"). Each delta turns
// the file a client holds for an older CRC of a resource into the file of
// this version's CRC; the delta files live under the CDN root's "delta"
// folder with names that never change. A CDN without the document serves
// full files only.
//
// For a zipped resource (CustomZip) the client holds the unpacked file, so
// base and result are the unpacked files: an edit moves every byte of a
// deflate stream after it, while the unpacked file changes only where the
// content did.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/json_helper.h"
#include "update/read_result.h"

namespace tessera {

struct ResDeltaInfo {
  std::string bundleName;
  uint32_t CRC = 0;      // the version it leads to
  uint32_t baseCRC = 0;  // the version it applies to
  std::string baseMD5;   // of the file the client holds for baseCRC
  std::string file;      // under "{cdn}/delta/"
  int64_t size = 0;      // of the delta file
  std::string MD5;       // of the delta file
  std::string resultMD5;  // of the file the client then holds
  uint32_t resultCRC = 0;  // CRC-32 of that file
  int64_t resultSize = 0;

  TESSERA_JSON_FIELDS(bundleName, CRC, baseCRC, baseMD5, file, size, MD5, resultMD5, resultCRC, resultSize)
  bool operator==(const ResDeltaInfo&) const = default;
};

class ResDeltaConfig {
 public:
  int Version = 0;
  std::vector<ResDeltaInfo> Deltas;

  TESSERA_JSON_FIELDS(Version, Deltas)

  static ReadResult<ResDeltaConfig> Parse(std::string_view json);
  // "resDelta_" + version + ".json"
  static std::string GetRemoteFile(int version);
  static constexpr std::string_view DELTA_ROOT = "delta";

  // The delta from `baseCRC` to `crc` of the named resource; null when none.
  const ResDeltaInfo* Find(std::string_view bundleName, uint32_t crc, uint32_t baseCRC) const;
};

}  // namespace tessera
