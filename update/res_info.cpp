#include "update/res_info.h"

#include "update/game_res_path.h"
#include "update/internal_res_config.h"

namespace tessera {

std::string ResInfo::GetABPath(std::string_view dir) const {
  std::string path;
  path.reserve(dir.size() + bundleName.size() + 12);
  path.append(dir).append("/").append(bundleName.view()).append("_").append(std::to_string(CRC));
  return path;
}

std::string ResInfo::GetRemotePath(std::string_view dir) const {
  std::string path = GetABPath(dir);
  if (remoteZipType == CompressType::CustomZip) path += ".zip";
  return path;
}

std::string ResInfo::loadPath(const internalResConfig* packageOffsets) const {
  if (!isPackageRes) return GetABPath(GameResPath::bundleRoot());
  std::string path = GetABPath(GameResPath::packageBundleRoot());
  if (packageOffsets) {
    if (const internalResInfo* info = packageOffsets->Find(bundleName)) path += "_" + info->suffix;
  }
  return path;
}

int32_t ResInfo::bundleOffset(const internalResConfig* packageOffsets) const {
  if (!isPackageRes || !packageOffsets) return 0;
  const internalResInfo* info = packageOffsets->Find(bundleName);
  return info ? info->byteOffset : 0;
}

}  // namespace tessera
