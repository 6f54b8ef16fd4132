#pragma once
// The binary deltas of `cdn publish`: for each resource whose CRC differs
// from the one of an earlier published version, a zstd delta from that
// version's file (io/zstd_delta.h) under "delta/", listed in
// "resconfig/resDelta_N.json" (update/res_delta_config.h). A delta no
// smaller than the full file is not written: no client would take it.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "update/res_config.h"
#include "update/res_delta_config.h"

namespace tessera::pack {

struct DeltaSources {
  const std::filesystem::path& cdnRoot;
  const ResConfig& published;  // the new version, as it goes to the CDN
  // Per entry of `published`, in its order: the file the client stores
  // (the unpacked one for zipped entries).
  const std::vector<std::filesystem::path>& contents;
};

// The deltas from each of the `bases` newest versions below the published
// one on the CDN, their files written; nothing when there is no such version.
// Throws std::runtime_error naming an earlier file that cannot be read.
std::optional<ResDeltaConfig> WriteResourceDeltas(const DeltaSources& sources, int bases);

}  // namespace tessera::pack
