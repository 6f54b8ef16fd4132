/*
 * Works out where a resource's unfinished download lies from its path and MD5 alone, so a later
 * run finds the same part without any saved record. Bytes, Fetch and Release all go through For
 * and so agree on the place.
 */
#include "update/engine/kept_partial.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "update/engine/resource_batch_downloader.h"
#include "update/game_res_path.h"

namespace tessera {

std::optional<ResumableFile> KeptPartial::For(const ResInfo& entry) {
  std::string_view md5 = entry.MD5.view();
  // The digest becomes part of a file name, so only 32 hex digits pass. The cast matters because
  // std::isxdigit is undefined for a negative char.
  bool hexDigest = md5.size() == 32 && std::all_of(md5.begin(), md5.end(), [](char c) {
                     return std::isxdigit(static_cast<unsigned char>(c));
                   });
  if (!hexDigest) return std::nullopt;
  const std::string& bundleRoot = GameResPath::bundleRoot();
  // GetABPath must return a path starting with bundleRoot: that many characters are cut off
  // unchecked, and the rest is appended to PartialRoot.
  std::string relative = entry.GetABPath(bundleRoot).substr(bundleRoot.size());
  std::string partial = ResourceBatchDownloader::PartialRoot() + relative + "." + entry.MD5 + ".tmp";
  return ResumableFile{.path = partial, .validatorPath = partial + ".validator"};
}

int64_t KeptPartial::Bytes(const ResPatchInfo& plan) {
  int64_t kept = 0;
  for (const ResInfo& entry : plan.updateList) {
    auto file = For(entry);
    std::error_code ec;
    if (!file || !std::filesystem::is_regular_file(file->path, ec)) continue;
    auto size = std::filesystem::file_size(file->path, ec);
    // A part counts for no more than its entry's size: 130 bytes kept for a size of 100 add 100,
    // and a negative size adds 0.
    if (!ec) kept += std::min<int64_t>(int64_t(size), std::max<int64_t>(entry.size, 0));
  }
  return kept;
}

engine::Routine KeptPartial::Fetch(UpdateFetcher& fetcher, ResInfo entry, std::string url, std::string localPath,
                                   uint64_t maxBytes, FileFetchResult& out) {
  if (std::optional<ResumableFile> resumable = For(entry)) {
    co_await fetcher.FetchToResumableFile(std::move(url), *resumable, maxBytes, out);
  } else {
    co_await fetcher.FetchToFile(std::move(url), localPath + ".tmp", maxBytes, out);
  }
}

void KeptPartial::Release(const ResInfo& entry) {
  if (std::optional<ResumableFile> resumable = For(entry)) {
    std::error_code ignored;
    std::filesystem::remove(resumable->validatorPath, ignored);
  }
}

}  // namespace tessera
