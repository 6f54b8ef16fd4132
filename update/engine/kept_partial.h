#pragma once
// Where a resource's interrupted download is kept to be continued: beside
// the download folder, named by the resource's path and expected MD5, so a
// part is only ever joined to the rest of the same file. Main thread.

#include <cstdint>
#include <optional>

#include "update/engine/download_file_sink.h"
#include "update/res_info.h"
#include "update/res_patch_info.h"

namespace tessera {

struct KeptPartial {
  // The entry's resumable file; none when it has no MD5 to check a joined
  // file against.
  static std::optional<ResumableFile> For(const ResInfo& entry);
  // The bytes the plan's downloads already hold in their kept parts: room
  // they do not need again.
  static int64_t Bytes(const ResPatchInfo& plan);
};

}  // namespace tessera
