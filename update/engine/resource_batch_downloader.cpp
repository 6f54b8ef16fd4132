#include "update/engine/resource_batch_downloader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>
#include <filesystem>
#include <set>

#include "logging/game_debug.h"
#include "engine/engine.h"
#include "io/md5_hashing.h"
#include "update/engine/asset_update.h"
#include "update/engine/download_file_sink.h"
#include "update/engine/resource_store.h"
#include "update/engine/kept_partial.h"
#include "update/engine/storage_room.h"
#include "update/game_res_path.h"

namespace fs = std::filesystem;

namespace tessera {

struct ResourceBatchDownloader::Batch {
  std::string remoteRoot;
  std::deque<ResInfo> queue;
  size_t toFetch = 0;
  int transfers = 0;
};

std::string ResourceBatchDownloader::PartialRoot() { return GameResPath::bundleRoot() + ".partial"; }

int ResourceBatchDownloader::transfersInFlight() const {
  auto batch = batch_.lock();
  return batch ? batch->transfers : 0;
}

// Starts file tasks in queue order until five transfers are in flight. Run
// once per frame by the batch and whenever a transfer ends, so a free slot
// is taken at once instead of a frame later.
void ResourceBatchDownloader::StartQueuedTransfers(const std::shared_ptr<Batch>& batch) {
  while (batch->transfers < MAX_DOWNLOADCOUNT && !batch->queue.empty()) {
    ResInfo next = std::move(batch->queue.front());
    batch->queue.pop_front();
    ++batch->transfers;
    ++state_._downloadingCount;
    update_.StartRoutine(DownloadAssetTask(batch, std::move(next)));
  }
}

void ResourceBatchDownloader::RemoveOutdatedAsset(const ResPatchInfo& plan) {
  for (const std::string& name : plan.removeList) {
    const ResInfo* entry = state_._curResConfig->GetResInfo(name);
    if (!entry) continue;
    // The saved configuration still names the file: it goes once that changes.
    pendingDeletes_.push_back(entry->GetABPath(GameResPath::bundleRoot()));
    state_._curResConfig->Manifest.Remove(name);
  }
}

void ResourceBatchDownloader::FlushPendingDeletes() {
  for (const std::string& path : pendingDeletes_) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) GameDebug::Log("delete " + path + ": " + ec.message());
  }
  pendingDeletes_.clear();
}

engine::Routine ResourceBatchDownloader::Download(ResPatchInfo plan, std::function<void()> onFinish) {
  update_.PrintInfo(update_.host().Localise("准备游戏资源下载中"));
  if (!update_.ValidateStorageSpace(StorageRoom::NeededFor(plan) - KeptPartial::Bytes(plan))) co_return;
  if (update_.OnBeginResUpdate) update_.OnBeginResUpdate();
  auto started = std::chrono::steady_clock::now();
  state_.isDownloadAsset = true;
  state_._finishedCount = 0;
  state_._downloadingCount = 0;
  state_._remainingSize = plan.TotalFileSize;

  auto batch = std::make_shared<Batch>();
  batch->remoteRoot = update_.GetCDNBundleRoot();
  const std::string& bundleRoot = GameResPath::bundleRoot();
  size_t present = 0;
  for (const ResInfo& entry : plan.updateList) {
    const ResInfo* current = state_._curResConfig->GetResInfo(entry.bundleName);
    const ResInfo* packaged =
        state_._packageResConfig ? state_._packageResConfig->GetResInfo(entry.bundleName) : nullptr;
    bool inPackage =
        current && current->CRC == entry.CRC && packaged && packaged->CRC == entry.CRC && !state_.minNeedUpdate;
    // A file stored by an earlier run that ended before it saved the
    // configuration is taken as it is: files appear under their CRC name
    // only when complete (one rename). A file stored as it came is checked
    // against its digest too; an unpacked one cannot be (the digest is the
    // archive's).
    std::string localPath = entry.GetABPath(bundleRoot);
    std::error_code unreadable;  // a name the file system refuses is fetched, and fails to save
    bool stored = !inPackage && fs::is_regular_file(localPath, unreadable) &&
                  (entry.MD5.empty() || entry.remoteZipType == CompressType::CustomZip ||
                   MD5Hashing::HashFile(localPath) == entry.MD5);
    if (inPackage || stored) {
      ++present;
      state_._remainingSize -= entry.size;
      bool recorded = current && current->CRC == entry.CRC && !current->isPackageRes;
      bool deferred = state_.minNeedUpdate && state_._miniResConfig &&
                      state_._miniResConfig->replaceResConfig.contains(entry.bundleName.view());
      if (stored && (!recorded || deferred)) RecordDownloaded(entry);
      continue;
    }
    batch->queue.push_back(entry);
  }
  batch->toFetch = batch->queue.size();
  batch_ = batch;
  size_t deferredCount = state_._miniResConfig ? state_._miniResConfig->replaceResConfig.size() : 0;
  GameDebug::Log(fmt::format(
      "Begin Download Asset:\n 已更新过的资源数:{0}\n 需要进入游戏前更新资源数:{1}\n 游戏运行时需下载的小包资源数:{2}\n "
      "更新资源总数:{3}\n",
      present, batch->toFetch, deferredCount, plan.updateList.size()));

  co_await deltas_.Prepare(plan.EndVer, batch->queue);

  bool firstFrame = true;
  while (static_cast<size_t>(state_._finishedCount) < batch->toFetch) {
    if (!firstFrame) {
      update_.PrintProgress(fmt::format(fmt::runtime(update_.host().Localise("下载资源中，剩余{0}({1}/{2})")),
                            AssetUpdate::FormatBytes(state_._remainingSize, state_.resRatio()),
                            state_._finishedCount, batch->toFetch));
    }
    firstFrame = false;
    StartQueuedTransfers(batch);
    co_await engine::NextFrame{};
  }

  bool wasMini = state_._curResConfig->isMiniRes;
  if (!state_._fatalError) {
    update_.PrintInfo(update_.host().Localise("下载资源完成，正在加载游戏资源"));
    state_._curResConfig->Version = plan.EndVer;
    state_._curResConfig->svnVersion = plan.EndSvnVer;
    state_._curResConfig->lz4CRC = plan.EndLz4CRC;
    state_._curResConfig->lzmaCRC = plan.EndLzmaCRC;
    state_._curResConfig->isMiniRes = false;
    state_.minNeedUpdate = false;
    if (state_._miniResConfig) state_._miniResConfig->replaceResConfig.clear();
  }
  deltas_.Forget();
  update_.SaveResConfig();
  if (wasMini) update_.SaveMiniResConfig();
  state_.isDownloadAsset = false;
  if (!state_._fatalError) SweepDownloadFolder();

  auto elapsed = std::chrono::steady_clock::now() - started;
  int64_t hundredths = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 10;
  GameDebug::Log(fmt::format("下载更新资源总耗时:{0:02}:{1:02}:{2:02}:{3:02}", hundredths / 360000,
                             hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100));
  if (!state_._fatalError && onFinish) onFinish();
  if (update_.OnFinishResUpdate) update_.OnFinishResUpdate();
}

engine::Routine ResourceBatchDownloader::DownloadAssetTask(std::shared_ptr<Batch> batch, ResInfo newResInfo) {
  std::string url = newResInfo.GetRemotePath(batch->remoteRoot);
  std::string localPath = newResInfo.GetABPath(GameResPath::bundleRoot());
  if (auto delta = deltas_.PlanFor(newResInfo)) {
    // The slot is free while the delta is applied; the whole file, if it
    // comes to that, waits for one again.
    bool slotHeld = true;
    auto releaseSlot = [this, batch, &slotHeld] {
      slotHeld = false;
      --batch->transfers;
      StartQueuedTransfers(batch);
    };
    bool stored = false;
    co_await deltas_.Download(std::move(*delta), newResInfo, localPath, releaseSlot, stored);
    if (stored) {
      if (slotHeld) releaseSlot();
      OnDownloadAssetFinish(newResInfo);
      co_return;
    }
    if (!slotHeld) {
      while (batch->transfers >= MAX_DOWNLOADCOUNT) co_await engine::NextFrame{};
      ++batch->transfers;
    }
  }
  FileFetchResult fetched;
  uint64_t limit = UpdateSettings::ResourceBodyLimit(newResInfo.size);
  // A file with a digest can be continued across attempts and restarts:
  // the digest names its partial file and checks the joined result.
  co_await KeptPartial::Fetch(update_.fetcher(), newResInfo, url, localPath, limit, fetched);
  --batch->transfers;
  StartQueuedTransfers(batch);
  if (!fetched.storeError.empty()) {
    StoreOutcome failed{.kind = StoreOutcome::Kind::WriteError, .message = fetched.storeError};
    OnDownloadAssetError(newResInfo, DescribeStoreFailure(failed, url, localPath, false));
    co_return;
  }
  if (!fetched.ok) {
    OnDownloadAssetError(newResInfo, fetched.error);
    co_return;
  }
  auto job = WorkerJob::Run([info = newResInfo, fetched, localPath, limit = update_.settings().maxUnpackedBytes] {
    return StoreDownloadedResource(info, fetched.path, fetched.md5, localPath, limit);
  });
  co_await job;
  KeptPartial::Release(newResInfo);
  if (!job->outcome.ok()) {
    OnDownloadAssetError(newResInfo, DescribeStoreFailure(job->outcome, url, localPath, false));
    co_return;
  }
  OnDownloadAssetFinish(newResInfo);
}

void ResourceBatchDownloader::OnDownloadAssetFinish(const ResInfo& newResInfo) {
  RecordDownloaded(newResInfo);
  ++state_._finishedCount;
  --state_._downloadingCount;
  state_._remainingSize -= newResInfo.size;
}

void ResourceBatchDownloader::RecordDownloaded(const ResInfo& newResInfo) {
  ResInfo stored = newResInfo;
  stored.isPackageRes = false;
  if (state_.minNeedUpdate) {
    if (state_._miniResConfig) state_._miniResConfig->replaceResConfig.erase(stored.bundleName.str());
  } else if (const ResInfo* old = state_._curResConfig->GetResInfo(stored.bundleName);
             old && !old->isPackageRes && old->CRC != stored.CRC) {
    // The saved configuration may still name the old file: it goes once that changes.
    pendingDeletes_.push_back(old->GetABPath(GameResPath::bundleRoot()));
  }
  state_._curResConfig->Manifest.Set(std::move(stored));
}

void ResourceBatchDownloader::OnDownloadAssetError(const ResInfo& newResInfo, const std::string& error) {
  ++state_._finishedCount;
  --state_._downloadingCount;
  state_._remainingSize -= newResInfo.size;
  state_._fatalError = true;
  update_.ReportError(error);
}

void ResourceBatchDownloader::SweepDownloadFolder() {
  // Files the configuration no longer names (older versions whose deletion a
  // killed run did not reach, leftovers of interrupted writes).
  const std::string& bundleRoot = GameResPath::bundleRoot();
  std::set<std::string, std::less<>> keep;
  for (const ResInfo& entry : state_._curResConfig->Manifest) keep.insert(entry.GetABPath(bundleRoot));
  std::error_code ec;
  std::vector<fs::path> doomed;
  for (auto it = fs::recursive_directory_iterator(bundleRoot, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file(ec) && !keep.contains(it->path().generic_string())) doomed.push_back(it->path());
  }
  for (const fs::path& path : doomed) fs::remove(path, ec);
  fs::remove_all(PartialRoot(), ec);
}

}  // namespace tessera
