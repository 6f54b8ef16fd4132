/*
 * Builds a resource's file paths from its name and CRC, and manages the blocks behind dependency
 * lists.
 */
#include "update/res_info.h"

#include "update/game_res_path.h"
#include "update/internal_res_config.h"

namespace tessera {

std::string ResInfo::GetABPath(std::string_view dir) const {
  std::string path;
  // The 12 covers "/", "_" and the ten digits of the largest CRC, 4294967295.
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

ResInfoDependencies::ResInfoDependencies(const ResInfoDependencies& other) {
  if (!other.empty()) Own(other);
}

void ResInfoDependencies::Own(const ResInfoDependencies& from) {
  auto own = std::make_shared<Block>();
  // `from` may be this list itself, so the names are copied before block_ lets go of the old
  // block.
  own->texts.assign(from.begin(), from.end());
  block_ = std::move(own);
  Sync();
}

// The caller must Sync() after changing the vector, since data_ and size_ still describe its
// former state.
std::vector<ResText>& ResInfoDependencies::Own() {
  if (!block_ || block_->shared) Own(*this);
  return block_->texts;
}

// Lists keep raw pointers into texts, so the capacity is reserved up front and a full block is
// replaced, not grown. Sizes run 64, 128 and so on to 4096; a list of 5000 names gets room for
// 5000.
void ResInfoDependencies::Pool::NewBlock(size_t atLeast) {
  constexpr size_t kMaxBlock = 4096;
  block_ = std::make_shared<Block>();
  block_->shared = true;
  block_->texts.reserve(std::max(nextBlock_, atLeast));
  nextBlock_ = std::min(nextBlock_ * 2, kMaxBlock);
}

}  // namespace tessera
