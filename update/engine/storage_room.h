#pragma once
// The room an update needs on the file system of the data folder, and the
// room there is. A download streams into a temporary file that is renamed
// into place, so it costs its size once; a zipped resource costs its
// archive and, while it unpacks beside it, at least as much again.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "update/res_patch_info.h"

namespace tessera {

struct StorageRoom {
  // Bytes an unprivileged writer may still use on the file system that
  // holds `folder`; nullopt when it cannot be read.
  static std::optional<int64_t> FreeBytes(const std::filesystem::path& folder);
  static int64_t NeededFor(const ResPatchInfo& plan);
};

}  // namespace tessera
