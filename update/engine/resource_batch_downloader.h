#pragma once
// ResourceBatchDownloader: the batch download of a patch plan. At most five
// files are in flight; each is checked, stored under its CRC name and
// recorded in the installation's configuration as soon as it has arrived.
// A file that replaces an older one is deleted only once the saved
// configuration no longer names the old one. A changed file comes as a
// binary delta when the CDN offers one (ResourceDeltaDownloader).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/routine/routine.h"
#include "update/engine/resource_delta_downloader.h"
#include "update/res_info.h"
#include "update/res_patch_info.h"

namespace tessera {

class AssetUpdate;
struct UpdateState;

class ResourceBatchDownloader {
 public:
  static constexpr int MAX_DOWNLOADCOUNT = 5;

  ResourceBatchDownloader(AssetUpdate& update, UpdateState& state)
      : update_(update), state_(state), deltas_(update, state) {}

  // Takes the plan's removed entries out of the configuration.
  void RemoveOutdatedAsset(const ResPatchInfo& plan);
  // The batch: ends with `onFinish` unless a file failed.
  engine::Routine Download(ResPatchInfo plan, std::function<void()> onFinish);
  int transfersInFlight() const;

  // After a save of the configuration: the files it no longer names go.
  void FlushPendingDeletes();
  // Where interrupted downloads are kept to be continued, beside the
  // download folder (never mistaken for one of its files).
  static std::string PartialRoot();
  // After the download folder was emptied.
  void ForgetPendingDeletes() { pendingDeletes_.clear(); }

 private:
  struct Batch;

  engine::Routine DownloadAssetTask(std::shared_ptr<Batch> batch, ResInfo newResInfo);
  void StartQueuedTransfers(const std::shared_ptr<Batch>& batch);
  void OnDownloadAssetFinish(const ResInfo& newResInfo);
  void RecordDownloaded(const ResInfo& newResInfo);
  void OnDownloadAssetError(const ResInfo& newResInfo, const std::string& error);
  void SweepDownloadFolder();

  AssetUpdate& update_;
  UpdateState& state_;
  std::vector<std::string> pendingDeletes_;
  std::weak_ptr<Batch> batch_;
  ResourceDeltaDownloader deltas_;
};

}  // namespace tessera
