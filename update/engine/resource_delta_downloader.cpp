/*
 * Rebuilds a changed resource from the file already held plus a smaller delta. FetchDocument fills
 * document_, PlanFor matches an entry against it and the current configuration, and Download
 * carries out the resulting plan. Until a document has been accepted, PlanFor yields nothing. The
 * transfer is awaited in the routine, while hashing and patching run in ApplyDelta through
 * WorkerJob. Failures detected in Download are logged and leave `stored` false, so the caller can
 * still fetch the whole file.
 */
#include "update/engine/resource_delta_downloader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "io/file_io.h"
#include "io/md5_hashing.h"
#include "io/zstd_delta.h"
#include "logging/game_debug.h"
#include "update/engine/asset_update.h"
#include "update/engine/download_file_sink.h"
#include "update/engine/resource_batch_downloader.h"
#include "update/engine/resource_store.h"
#include "update/game_res_path.h"

namespace fs = std::filesystem;

namespace tessera {
namespace {

// Download builds a local file name from this text, so exactly 32 hex digits are required, which
// leaves no room for separators or dots. The cast matters because isxdigit is undefined for
// negative char values.
bool IsHexDigest(std::string_view text) {
  return text.size() == 32 &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Delta failures share one kind because Download looks only at ok() and the message.
StoreOutcome Failed(std::string message) {
  return {.kind = StoreOutcome::Kind::WriteError, .message = std::move(message)};
}

// Holds copies of what the worker needs, so ApplyDelta reads neither the routine's locals nor the
// shared update state.
struct DeltaJob {
  std::string basePath;
  std::string baseMD5;
  fs::path deltaPath;
  std::string localPath;
  uint64_t resultSize = 0;
  std::string resultMD5;
  uint32_t resultCRC = 0;
};

// On a worker: the base checked, the delta applied beside the resource and
// the result renamed into place only once it is the expected file.
StoreOutcome ApplyDelta(const DeltaJob& job) {
  // The bytes hashed here are the same ones the delta is applied to, so a later change of the file
  // on disk cannot slip in between the check and the use.
  std::vector<uint8_t> base = ReadFileBytes(job.basePath);
  if (std::string md5 = MD5Hashing::HashBytes(base); md5 != job.baseMD5) {
    return Failed(fmt::format("the held file {0} is not the delta's base (MD5 {1}, expected {2})", job.basePath, md5,
                              job.baseMD5));
  }
  // Lies in the resource's own folder, so the final rename does not have to cross file systems.
  fs::path temporary = job.localPath + ".delta.tmp";
  // These guards clean up on each return or exception from here on. After the successful rename
  // the temporary path no longer exists and its removal does nothing. The delta file goes in both
  // cases.
  struct Remove {
    const fs::path& path;
    ~Remove() {
      std::error_code ignored;
      fs::remove(path, ignored);
    }
  } removeTemporary{temporary}, removeDelta{job.deltaPath};
  CreateParentFolder(temporary);
  AppliedDelta result;
  try {
    // Only DeltaError is turned into an outcome here; another std::exception travels on to
    // WorkerJob::Run, which reports it as a WriteError.
    result = ApplyZstdDelta(base, job.deltaPath, temporary, job.resultSize);
  } catch (const DeltaError& e) {
    return Failed(e.what());
  }
  if (result.size != job.resultSize || result.md5 != job.resultMD5 || result.crc != job.resultCRC) {
    return Failed(fmt::format("the result is not the expected file ({0} bytes, MD5 {1}, CRC {2}; expected {3}, {4}, {5})",
                              result.size, result.md5, result.crc, job.resultSize, job.resultMD5, job.resultCRC));
  }
  fs::rename(temporary, job.localPath);
  return {};
}

}  // namespace

std::optional<std::string> ResourceDeltaDownloader::HeldBase(const ResInfo& entry) const {
  const ResInfo* current = state_._curResConfig ? state_._curResConfig->GetResInfo(entry.bundleName) : nullptr;
  // An equal CRC means the entry replaces nothing, so there is no older file to start from.
  if (!current || current->CRC == entry.CRC) return std::nullopt;
  const internalResConfig* offsets = state_._internalResConfig.empty() ? nullptr : &state_._internalResConfig;
  // A packaged resource inside a larger package file, or behind a URL, is no file to read whole.
  if (current->isPackageRes && current->bundleOffset(offsets) != 0) return std::nullopt;
  std::string path = current->loadPath(offsets);
  std::error_code unreadable;
  // The error_code overload makes a path that cannot be examined count as no base instead of
  // throwing.
  if (path.find("://") != std::string::npos || !fs::is_regular_file(path, unreadable)) return std::nullopt;
  return path;
}

engine::Routine ResourceDeltaDownloader::FetchDocument(int version) {
  // Cleared first, so that each early return below leaves no document of an earlier version
  // behind.
  document_.reset();
  std::string url = state_._cdnUrlRoot.value_or("") + "/" + std::string(GameResPath::RESCONFIG_ROOT) + "/" +
                    ResDeltaConfig::GetRemoteFile(version);
  FetchResult fetched;
  // A CDN without deltas answers 404 at once: no retries for that.
  co_await update_.fetcher().FetchWithRetry(url, fetched, UpdateFetcher::MAX_RETRYCOUNT,
                                            UpdateFetcher::RETRY_DELAY_SECONDS, RetryForm{.statusIsError = false},
                                            update_.settings().maxDocumentBytes);
  // With statusIsError off, a 404 is not treated as a failed fetch, so the status has to be tested
  // here as well as `ok`.
  if (!fetched.ok || (fetched.status != 200 && fetched.status != 0)) {
    GameDebug::Log(fmt::format("No resource deltas: {0} ({1})", url,
                               fetched.ok ? "status " + std::to_string(fetched.status) : fetched.error));
    co_return;
  }
  std::string problem;
  // Checked on the raw bytes before parsing; an empty `problem` lets the document through.
  co_await update_.CheckSignature(url, fetched.bytes, problem);
  if (!problem.empty()) {
    GameDebug::LogWarning("Resource deltas refused, every file is fetched whole: " + problem);
    co_return;
  }
  auto parsed = ResDeltaConfig::Parse(fetched.text());
  // The version inside must be the one asked for: a well-formed document that says 11 is refused
  // when 12 was requested.
  if (!parsed || parsed.value().Version != version) {
    GameDebug::LogWarning(fmt::format("Resource deltas refused, every file is fetched whole: {0}: {1}", url,
                                      parsed ? "holds version " + std::to_string(parsed.value().Version)
                                             : parsed.error()));
    co_return;
  }
  document_ = std::move(parsed.value());
}

std::optional<ResourceDeltaDownloader::Plan> ResourceDeltaDownloader::PlanFor(const ResInfo& entry) const {
  if (!document_) return std::nullopt;
  const ResInfo* current = state_._curResConfig ? state_._curResConfig->GetResInfo(entry.bundleName) : nullptr;
  if (!current) return std::nullopt;
  const ResDeltaInfo* delta = document_->Find(entry.bundleName.view(), entry.CRC, current->CRC);
  // The delta must be strictly smaller than the full file: for an entry of 1000 bytes, a delta of
  // 400 is taken and one of 1000 is not.
  if (!delta || delta->size <= 0 || delta->size >= entry.size || !IsHexDigest(delta->MD5)) return std::nullopt;
  // A file stored as it came must become the very file the configuration names.
  if (entry.remoteZipType != CompressType::CustomZip && !entry.MD5.empty() && entry.MD5 != delta->resultMD5) {
    return std::nullopt;
  }
  std::optional<std::string> base = HeldBase(entry);
  if (!base) return std::nullopt;
  return Plan{.delta = *delta, .basePath = std::move(*base)};
}

// `stored` is a reference written across suspensions, so the caller's variable must outlive the
// routine. `transferEnded` is called after a failed transfer too, and before the delta is applied.
engine::Routine ResourceDeltaDownloader::Download(Plan plan, ResInfo entry, std::string localPath,
                                                 std::function<void()> transferEnded, bool& stored) {
  stored = false;
  const ResDeltaInfo& delta = plan.delta;
  std::string url = state_._cdnUrlRoot.value_or("") + "/" + std::string(ResDeltaConfig::DELTA_ROOT) + "/" + delta.file;
  // Named by its digest alone: the document's file name is not trusted as a local path.
  std::string partial = ResourceBatchDownloader::PartialRoot() + "/delta/" + delta.MD5 + ".tmp";
  ResumableFile resumable{.path = partial, .validatorPath = partial + ".validator"};
  FileFetchResult fetched;
  co_await update_.fetcher().FetchToResumableFile(url, resumable, UpdateSettings::ResourceBodyLimit(delta.size),
                                                  fetched);
  if (transferEnded) transferEnded();
  // Partial file and validator are removed together, so a later attempt does not resume from a
  // rejected body.
  auto fallBack = [&](const std::string& reason) {
    GameDebug::LogWarning(fmt::format("Delta {0} not used, fetching the whole file: {1}", url, reason));
    std::error_code ignored;
    fs::remove(resumable.path, ignored);
    fs::remove(resumable.validatorPath, ignored);
  };
  if (!fetched.ok || !fetched.storeError.empty()) {
    fallBack(fetched.storeError.empty() ? fetched.error : fetched.storeError);
    co_return;
  }
  if (fetched.md5 != delta.MD5) {
    fallBack(fmt::format("MD5 {0}, expected {1}", fetched.md5, delta.MD5));
    co_return;
  }
  // A negative resultSize becomes 0; converted directly, -1 would turn into the largest uint64_t
  // value.
  DeltaJob job{.basePath = plan.basePath,
               .baseMD5 = delta.baseMD5,
               .deltaPath = fetched.path,
               .localPath = localPath,
               .resultSize = uint64_t(std::max<int64_t>(delta.resultSize, 0)),
               .resultMD5 = delta.resultMD5,
               .resultCRC = delta.resultCRC};
  // Refused before any work is handed out, so an oversized result is never unpacked.
  if (job.resultSize > update_.settings().maxUnpackedBytes) {
    fallBack("the result would exceed " + std::to_string(update_.settings().maxUnpackedBytes) + " bytes");
    co_return;
  }
  auto applied = WorkerJob::Run([job] { return ApplyDelta(job); });
  co_await applied;
  if (!applied->outcome.ok()) {
    fallBack(applied->outcome.message);
    co_return;
  }
  // ApplyDelta has already removed the delta itself, so only the validator is left to delete.
  std::error_code ignored;
  fs::remove(resumable.validatorPath, ignored);
  GameDebug::Log(fmt::format("Delta applied: {0} ({1} bytes instead of {2})", url, delta.size, entry.size));
  stored = true;
}

}  // namespace tessera
