/*
 * Turns a downloaded body, held in memory or in a file, into a resource at its final path. Both
 * store functions compare the MD5 of the body as transferred, before any unzipping, and report the
 * failures they handle as a StoreOutcome. DescribeStoreFailure turns that outcome into a message.
 * WorkerJob carries such work to the engine's pool and signals the waiting routine once the
 * outcome has been set.
 */
#include "update/engine/resource_store.h"

#include <filesystem>

#include "engine/engine.h"
#include "io/file_io.h"
#include "io/md5_hashing.h"
#include "io/zip_archive.h"
#include "io/zip_extract.h"
#include "update/config_file.h"

#include <fmt/format.h>

namespace tessera {

StoreOutcome StoreResource(const ResInfo& info, std::span<const uint8_t> bytes, const std::string& localPath) {
  StoreOutcome outcome;
  // An entry without an MD5 skips the check and is stored as received.
  if (!info.MD5.empty()) {
    std::string computed = MD5Hashing::HashBytes(bytes);
    if (info.MD5 != computed) {
      outcome.kind = StoreOutcome::Kind::Md5Mismatch;
      outcome.expected = info.MD5.str();
      outcome.computed = std::move(computed);
      return outcome;
    }
  }
  std::span<const uint8_t> content = bytes;
  std::vector<uint8_t> extracted;
  if (info.remoteZipType == CompressType::CustomZip) {
    // The archive is searched for the last component of localPath: for "res/icon.ab" it must hold
    // "icon.ab".
    std::string entryName = std::filesystem::path(localPath).filename().string();
    try {
      ZipReader reader = ZipReader::OpenMemory(std::vector<uint8_t>(bytes.begin(), bytes.end()), {}, localPath);
      auto entry = reader.Find(entryName);
      if (!entry || entry->isDirectory || entry->isLink) {
        throw ZipError("the archive holds no file " + entryName);
      }
      extracted = reader.ReadEntry(entry->index, DEFAULT_MAX_EXTRACTED_SIZE);
    } catch (const std::exception& e) {
      outcome.kind = StoreOutcome::Kind::ZipError;
      outcome.message = e.what();
      return outcome;
    }
    // `content` only views `extracted`, which is declared outside this block so that it still
    // exists when the file is written.
    content = extracted;
  }
  try {
    WriteConfigFile(localPath, content, false);
  } catch (const std::exception& e) {
    outcome.kind = StoreOutcome::Kind::WriteError;
    outcome.message = e.what();
  }
  return outcome;
}

namespace {

// The archive's entry of the local file's name, written beside it and renamed over it.
void ExtractEntryTo(const std::filesystem::path& archive, const std::string& localPath, uint64_t maxBytes) {
  ZipReader reader = ZipReader::OpenFile(archive);
  std::string entryName = std::filesystem::path(localPath).filename().string();
  auto entry = reader.Find(entryName);
  if (!entry || entry->isDirectory || entry->isLink) throw ZipError("the archive holds no file " + entryName);
  // The suffix is appended to the archive's full name, so "a.tmp" is extracted to "a.tmp.entry" in
  // the same folder.
  std::filesystem::path extracted = archive;
  extracted += ".entry";
  try {
    FileSink out(extracted);
    reader.ReadEntry(entry->index, maxBytes, [&](std::span<const uint8_t> piece) { out.Write(piece); });
    out.Close();
  } catch (...) {
    // The non-throwing remove keeps the original exception as the one that is rethrown.
    std::error_code ignored;
    std::filesystem::remove(extracted, ignored);
    throw;
  }
  std::filesystem::rename(extracted, localPath);
}

}  // namespace

StoreOutcome StoreDownloadedResource(const ResInfo& info, const std::filesystem::path& downloaded,
                                     const std::string& md5, const std::string& localPath, uint64_t maxUnpackedBytes) {
  StoreOutcome outcome;
  // The download may have been kept elsewhere (a resumable one is).
  std::error_code noFolder;
  // An error here is not reported at once; if the folder is really missing, the rename further
  // down fails and yields the WriteError.
  std::filesystem::create_directories(std::filesystem::path(localPath).parent_path(), noFolder);
  // Removes the download on each way out, including a mismatch. After a plain rename the path is
  // already gone and the removal has no effect.
  struct Remove {
    const std::filesystem::path& path;
    ~Remove() {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  } removeDownloaded{downloaded};
  // The digest comes from the caller; the file is not read again to compute it.
  if (!info.MD5.empty() && info.MD5 != md5) {
    outcome.kind = StoreOutcome::Kind::Md5Mismatch;
    outcome.expected = info.MD5.str();
    outcome.computed = md5;
    return outcome;
  }
  if (info.remoteZipType == CompressType::CustomZip) {
    try {
      // The handler for std::exception must stay last: placed first, it would also take
      // filesystem_error and report a disk failure as a bad archive.
      ExtractEntryTo(downloaded, localPath, maxUnpackedBytes);
    } catch (const std::filesystem::filesystem_error& e) {
      outcome.kind = StoreOutcome::Kind::WriteError;
      outcome.message = e.what();
    } catch (const FileError& e) {
      outcome.kind = StoreOutcome::Kind::WriteError;
      outcome.message = e.what();
    } catch (const std::exception& e) {
      outcome.kind = StoreOutcome::Kind::ZipError;
      outcome.message = e.what();
    }
    return outcome;
  }
  std::error_code ec;
  std::filesystem::rename(downloaded, localPath, ec);
  if (ec) {
    outcome.kind = StoreOutcome::Kind::WriteError;
    outcome.message = "Could not write file " + localPath + ": " + ec.message();
  }
  return outcome;
}

std::string DescribeStoreFailure(const StoreOutcome& outcome, const std::string& url, const std::string& path,
                                 bool background) {
  // `background` alters only the zip and write messages. Stored leaves the switch and gives an
  // empty string.
  switch (outcome.kind) {
    case StoreOutcome::Kind::Md5Mismatch:
      return fmt::format("url:{0} MD5值不匹配\n{1}|{2}", url, outcome.expected, outcome.computed);
    case StoreOutcome::Kind::ZipError:
      return background ? fmt::format("ZipExtract url:{0}\nerror:{1}", url, outcome.message)
                        : fmt::format("ZipExtract url:{0} error:{1}", url, outcome.message);
    case StoreOutcome::Kind::WriteError:
      return (background ? "Save MiniRes Error: " : "Save Asset Error: ") + path + "\n" + outcome.message;
    case StoreOutcome::Kind::Stored:
      break;
  }
  return {};
}

std::shared_ptr<WorkerJob> WorkerJob::Run(std::function<StoreOutcome()> work) {
  auto job = std::make_shared<WorkerJob>();
  // The closure shares ownership of the job, so the outcome has a place to go even if the caller
  // has dropped its pointer.
  auto body = [job, work = std::move(work)] {
    try {
      job->outcome = work();
    } catch (const std::exception& e) {
      // Turning the exception into an outcome lets control reach MarkDone; otherwise a routine
      // awaiting this job would not be resumed.
      job->outcome.kind = StoreOutcome::Kind::WriteError;
      job->outcome.message = e.what();
    }
    // Must follow the assignment of the outcome, which the waiter reads as soon as the job is
    // done.
    job->MarkDone();
  };
  if (auto* engine = engine::Engine::TryCurrent()) {
    engine->workers().Submit(std::move(body));
  } else {
    // Runs inside the call, so the returned job is already done.
    body();
  }
  return job;
}

}  // namespace tessera
