#pragma once
// Storing one downloaded resource file: the MD5 check against its entry,
// then either the file written as it came or, for a zipped entry
// (CustomZip), the archive's entry of the local file's name extracted.
// Either way the file appears under its final name in one rename, so a
// crash never leaves a partial resource file where a loader would open it.
// Runs on any thread (the worker pool in the update engine).
//
// WorkerJob runs such work on the current engine's worker pool and is an
// AsyncOperation a routine can co_await.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/routine/routine.h"
#include "update/res_info.h"

namespace tessera {

struct StoreOutcome {
  enum class Kind { Stored, Md5Mismatch, ZipError, WriteError } kind = Kind::Stored;
  std::string expected, computed;  // Md5Mismatch
  std::string message;             // ZipError, WriteError
  bool ok() const { return kind == Kind::Stored; }
};

// Checks and stores `bytes` (the CDN file of `info`) at `localPath`.
StoreOutcome StoreResource(const ResInfo& info, std::span<const uint8_t> bytes, const std::string& localPath);

// The same for a body already in the file `downloaded` with the digest
// `md5`: the file becomes the resource in one rename, or (zipped) the entry
// is extracted from it piece by piece, at most `maxUnpackedBytes`. The
// downloaded file is gone afterwards either way.
StoreOutcome StoreDownloadedResource(const ResInfo& info, const std::filesystem::path& downloaded,
                                     const std::string& md5, const std::string& localPath, uint64_t maxUnpackedBytes);

// The message of a failed store: the batch's form, or (background) the
// deferred-resource download's.
std::string DescribeStoreFailure(const StoreOutcome& outcome, const std::string& url, const std::string& path,
                                 bool background);

class WorkerJob : public engine::AsyncOperation {
 public:
  // Runs `work` on the current engine's workers (at once without an engine).
  static std::shared_ptr<WorkerJob> Run(std::function<StoreOutcome()> work);
  StoreOutcome outcome;  // valid once done
};

}  // namespace tessera
