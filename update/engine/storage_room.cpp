/*
 * Reads the free space of a file system and adds up what a download plan needs.
 */
#include "update/engine/storage_room.h"

#include <sys/statvfs.h>

namespace tessera {

std::optional<int64_t> StorageRoom::FreeBytes(const std::filesystem::path& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  return int64_t(info.f_bavail) * int64_t(info.f_frsize);
}

int64_t StorageRoom::NeededFor(const ResPatchInfo& plan) {
  int64_t needed = 0;
  for (const ResInfo& entry : plan.updateList) {
    needed += entry.size;
    // A zipped entry of 10 MB adds 20 MB in all.
    if (entry.remoteZipType == CompressType::CustomZip) needed += entry.size;
  }
  return needed;
}

}  // namespace tessera
