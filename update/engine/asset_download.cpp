// The batch download of a patch plan: at most five files in flight, each
// checked, stored under its CRC name and recorded in the installation's
// configuration as soon as it has arrived.

#include <curl/curl.h>
#include <fmt/format.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <set>

#include "logging/game_debug.h"
#include "engine/engine.h"
#include "io/md5_hashing.h"
#include "update/engine/asset_update.h"
#include "update/engine/resource_store.h"
#include "update/game_res_path.h"

namespace fs = std::filesystem;

namespace tessera {

// Owned jointly by the batch routine and its file tasks. The component holds just a weak pointer,
// so the record goes when the last of them ends.
struct AssetUpdate::Batch {
  std::string remoteRoot;
  std::deque<ResInfo> queue;
  // Fixed before the first transfer starts. The batch is over when _finishedCount, which counts
  // failures too, reaches it.
  size_t toFetch = 0;
  int transfers = 0;
};

// Gives 0 once the batch record is gone, so callers need not ask whether a batch runs.
int AssetUpdate::transfersInFlight() const {
  auto batch = batch_.lock();
  return batch ? batch->transfers : 0;
}

// Starts file tasks in queue order until five transfers are in flight. Run
// once per frame by the batch and whenever a transfer ends, so a free slot
// is taken at once instead of a frame later.
void AssetUpdate::StartQueuedTransfers(const std::shared_ptr<Batch>& batch) {
  while (batch->transfers < MAX_DOWNLOADCOUNT && !batch->queue.empty()) {
    ResInfo next = std::move(batch->queue.front());
    batch->queue.pop_front();
    // Counted before the task starts, because DownloadAssetTask gives the slot back itself when
    // its fetch ends.
    ++batch->transfers;
    ++_downloadingCount;
    StartRoutine(DownloadAssetTask(batch, std::move(next)));
  }
}

engine::Routine AssetUpdate::DownloadAssetBatch(ResPatchInfo plan, Callback onFinish) {
  PrintInfo(host_.Localise("准备游戏资源下载中"));
  // Ends with neither callback when room is short; ValidateStorageSpace has told the error handler
  // by then.
  if (!ValidateStorageSpace(plan.TotalFileSize)) co_return;
  if (OnBeginResUpdate) OnBeginResUpdate();
  auto started = std::chrono::steady_clock::now();
  isDownloadAsset = true;
  _finishedCount = 0;
  _downloadingCount = 0;
  _remainingSize = plan.TotalFileSize;

  auto batch = std::make_shared<Batch>();
  batch->remoteRoot = GetCDNBundleRoot();
  const std::string& bundleRoot = GameResPath::bundleRoot();
  size_t present = 0;
  for (const ResInfo& entry : plan.updateList) {
    const ResInfo* current = _curResConfig->GetResInfo(entry.bundleName);
    const ResInfo* packaged = _packageResConfig ? _packageResConfig->GetResInfo(entry.bundleName) : nullptr;
    // The packaged copy counts when both the current and the packaged configuration name the
    // wanted CRC. With minNeedUpdate set it does not count, so the file must be in the download
    // folder or be fetched.
    bool inPackage = current && current->CRC == entry.CRC && packaged && packaged->CRC == entry.CRC && !minNeedUpdate;
    // A file stored by an earlier run that ended before it saved the
    // configuration is taken as it is: files appear under their CRC name
    // only when complete (one rename). A file stored as it came is checked
    // against its digest too; an unpacked one cannot be (the digest is the
    // archive's).
    std::string localPath = entry.GetABPath(bundleRoot);
    // The cheap tests come first: a file is hashed only if it exists, has a digest and is not a
    // CustomZip archive.
    bool stored = !inPackage && fs::is_regular_file(localPath) &&
                  (entry.MD5.empty() || entry.remoteZipType == CompressType::CustomZip ||
                   MD5Hashing::HashFile(localPath) == entry.MD5);
    if (inPackage || stored) {
      ++present;
      _remainingSize -= entry.size;
      bool recorded = current && current->CRC == entry.CRC && !current->isPackageRes;
      bool deferred = minNeedUpdate && _miniResConfig && _miniResConfig->replaceResConfig.contains(entry.bundleName.view());
      // Entries already recorded as downloaded need no second record, except those still on the
      // deferred list, which RecordDownloaded takes off it.
      if (stored && (!recorded || deferred)) RecordDownloaded(entry);
      continue;
    }
    batch->queue.push_back(entry);
  }
  batch->toFetch = batch->queue.size();
  batch_ = batch;
  size_t deferredCount = _miniResConfig ? _miniResConfig->replaceResConfig.size() : 0;
  GameDebug::Log(fmt::format(
      "Begin Download Asset:\n 已更新过的资源数:{0}\n 需要进入游戏前更新资源数:{1}\n 游戏运行时需下载的小包资源数:{2}\n "
      "更新资源总数:{3}\n",
      present, batch->toFetch, deferredCount, plan.updateList.size()));

  bool firstFrame = true;
  // Failed files count as finished, so the loop ends after errors too. With nothing to fetch it is
  // not entered at all.
  while (static_cast<size_t>(_finishedCount) < batch->toFetch) {
    if (!firstFrame) {
      PrintProgress(fmt::format(fmt::runtime(host_.Localise("下载资源中，剩余{0}({1}/{2})")),
                            FormatBytes(_remainingSize, _versionConfig ? _versionConfig->resSize : 1.0f),
                            _finishedCount, batch->toFetch));
    }
    firstFrame = false;
    StartQueuedTransfers(batch);
    co_await engine::NextFrame{};
  }

  // Read before the flag is cleared below; it decides whether the deferred list must be saved as
  // well.
  bool wasMini = _curResConfig->isMiniRes;
  // After a fatal error the old version stays. The entries recorded so far are still saved, and a
  // later run of the same plan finds their files present.
  if (!_fatalError) {
    PrintInfo(host_.Localise("下载资源完成，正在加载游戏资源"));
    _curResConfig->Version = plan.EndVer;
    _curResConfig->svnVersion = plan.EndSvnVer;
    _curResConfig->lz4CRC = plan.EndLz4CRC;
    _curResConfig->lzmaCRC = plan.EndLzmaCRC;
    _curResConfig->isMiniRes = false;
    minNeedUpdate = false;
    if (_miniResConfig) _miniResConfig->replaceResConfig.clear();
  }
  // Must come before the sweep, which deletes files that the previously saved configuration may
  // still name.
  SaveResConfig();
  if (wasMini) SaveMiniResConfig();
  isDownloadAsset = false;
  if (!_fatalError) SweepDownloadFolder();

  auto elapsed = std::chrono::steady_clock::now() - started;
  // 3723450 ms gives 372345 hundredths, printed as 01:02:03:45.
  int64_t hundredths = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 10;
  GameDebug::Log(fmt::format("下载更新资源总耗时:{0:02}:{1:02}:{2:02}:{3:02}", hundredths / 360000,
                             hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100));
  // A fatal error withholds onFinish, while OnFinishResUpdate still runs to pair with
  // OnBeginResUpdate.
  if (!_fatalError && onFinish) onFinish();
  if (OnFinishResUpdate) OnFinishResUpdate();
}

engine::Routine AssetUpdate::DownloadAssetTask(std::shared_ptr<Batch> batch, ResInfo newResInfo) {
  std::string url = newResInfo.GetRemotePath(batch->remoteRoot);
  FetchResult fetched;
  co_await DownloadWithRetry(url, fetched);
  // The slot is free as soon as the network part ends, so the next download overlaps with checking
  // and storing this file.
  --batch->transfers;
  StartQueuedTransfers(batch);
  if (!fetched.ok) {
    OnDownloadAssetError(newResInfo, fetched.error);
    co_return;
  }
  std::string localPath = newResInfo.GetABPath(GameResPath::bundleRoot());
  // The job owns the bytes and its own copies of the entry and path, so it touches nothing of the
  // component from the worker thread.
  auto job = WorkerJob::Run([info = newResInfo, bytes = std::move(fetched.bytes), localPath] {
    return StoreResource(info, bytes, localPath);
  });
  co_await job;
  if (!job->outcome.ok()) {
    OnDownloadAssetError(newResInfo, DescribeStoreFailure(job->outcome, url, localPath, false));
    co_return;
  }
  OnDownloadAssetFinish(newResInfo);
}

// Moves the three counters exactly as OnDownloadAssetError does, so the batch loop and the
// remaining size come out right whichever way a file ends.
void AssetUpdate::OnDownloadAssetFinish(const ResInfo& newResInfo) {
  RecordDownloaded(newResInfo);
  ++_finishedCount;
  --_downloadingCount;
  _remainingSize -= newResInfo.size;
}

// Serves files just fetched and files found on disk alike. The old entry has to be looked up
// before Set changes the manifest. If its CRC equals the new one, both name the same file, which
// must not be queued for deletion.
void AssetUpdate::RecordDownloaded(const ResInfo& newResInfo) {
  ResInfo stored = newResInfo;
  stored.isPackageRes = false;
  if (minNeedUpdate) {
    if (_miniResConfig) _miniResConfig->replaceResConfig.erase(stored.bundleName.str());
  } else if (const ResInfo* old = _curResConfig->GetResInfo(stored.bundleName);
             old && !old->isPackageRes && old->CRC != stored.CRC) {
    // The saved configuration may still name the old file: it goes once that changes.
    pendingDeletes_.push_back(old->GetABPath(GameResPath::bundleRoot()));
  }
  _curResConfig->Manifest.Set(std::move(stored));
}

// Marks the update as failed but does not stop it: queued files are still fetched, and the batch
// routine acts on the flag after its loop.
void AssetUpdate::OnDownloadAssetError(const ResInfo& newResInfo, const std::string& error) {
  ++_finishedCount;
  --_downloadingCount;
  _remainingSize -= newResInfo.size;
  _fatalError = true;
  if (_loadErrorHandler) {
    _loadErrorHandler(error);
  } else {
    PrintInfo(error);
  }
}

// Collects first and deletes afterwards, so the folder does not change under the iterator. Errors
// go to `ec` instead of being thrown; a file that cannot be removed is passed over.
void AssetUpdate::SweepDownloadFolder() {
  // Files the configuration no longer names (older versions whose deletion a
  // killed run did not reach, leftovers of interrupted writes).
  const std::string& bundleRoot = GameResPath::bundleRoot();
  std::set<std::string, std::less<>> keep;
  for (const ResInfo& entry : _curResConfig->Manifest) keep.insert(entry.GetABPath(bundleRoot));
  std::error_code ec;
  std::vector<fs::path> doomed;
  for (auto it = fs::recursive_directory_iterator(bundleRoot, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Paths are compared as text, so GetABPath must spell them as the iterator does, beginning
    // with bundleRoot and using forward slashes.
    if (it->is_regular_file(ec) && !keep.contains(it->path().generic_string())) doomed.push_back(it->path());
  }
  for (const fs::path& path : doomed) fs::remove(path, ec);
}

// ------------------------------------------------------------------ blocking fetch

namespace {

// Lives on DownloadSync's stack during the transfer. `problem` carries the precise reason out of
// the callback, since libcurl itself would report just a write error.
struct SyncBody {
  CURL* curl = nullptr;
  std::vector<uint8_t> bytes;
  std::string problem;
};

// Returning fewer bytes than were offered makes libcurl abort the transfer, so each `return 0` for
// a refused body ends the download.
size_t CollectSync(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<SyncBody*>(user);
  curl_off_t length = -1;
  curl_easy_getinfo(body->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length < 0) {
    body->problem = "the response announces no content length";
    return 0;
  }
  if (body->bytes.empty()) body->bytes.reserve(static_cast<size_t>(length));
  // With 3000 bytes announced and 2500 held, a chunk of 600 would make 3100 and is refused before
  // it is copied.
  if (body->bytes.size() + size * count > static_cast<uint64_t>(length)) {
    body->problem = "the body is longer than its announced length";
    return 0;
  }
  // Copied in blocks of at most 1024 bytes, as they are read.
  for (size_t at = 0; at < size * count; at += 1024) {
    // A chunk of 2500 bytes is copied as 1024, 1024 and 452.
    size_t block = std::min<size_t>(1024, size * count - at);
    body->bytes.insert(body->bytes.end(), data + at, data + at + block);
  }
  return size * count;
}

}  // namespace

std::vector<uint8_t> AssetUpdate::DownloadSync(const std::string& url) {
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw std::runtime_error("DownloadSync: no transfer handle");
  SyncBody body{curl.get(), {}, {}};
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, CollectSync);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  // Keeps libcurl from using signals for its timeouts, which is needed in a program with several
  // threads.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 30L);
  // Gives up after 30 seconds below one byte per second. There is no limit on the total time, so a
  // slow but moving transfer may finish.
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 30L);
  CURLcode code = curl_easy_perform(curl.get());
  // Tested before the libcurl code, because a refusal by CollectSync also shows up there as a less
  // telling write error.
  if (!body.problem.empty()) throw std::runtime_error("DownloadSync " + url + ": " + body.problem);
  if (code != CURLE_OK) throw std::runtime_error("DownloadSync " + url + ": " + curl_easy_strerror(code));
  // Asked again because a response without a body may never reach CollectSync, where the first
  // check sits.
  curl_off_t length = -1;
  curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length < 0) throw std::runtime_error("DownloadSync " + url + ": the response announces no content length");
  if (body.bytes.size() != static_cast<uint64_t>(length)) {
    throw std::runtime_error("DownloadSync " + url + ": the body is shorter than its announced length");
  }
  // A member of a local is not moved implicitly; without std::move the whole body would be copied.
  return std::move(body.bytes);
}

}  // namespace tessera
