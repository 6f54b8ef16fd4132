// Deferred resources of a reduced package: fetched in the background when
// the asset loader first asks for them (or for something that needs them),
// then the waiting load request is released into the loader's queue.

#include <fmt/format.h>

#include "logging/game_debug.h"
#include "update/engine/asset_update.h"
#include "update/engine/resource_store.h"
#include "update/game_res_path.h"

namespace tessera {

// Restarts the progress figures of a reduced package by adding up the sizes of the resources still
// listed in replaceResConfig. A name missing from the current configuration is logged and left out
// of the total, and a negative size counts as 0.
void AssetUpdate::SetupMiniResDownloadInfo() {
  if (!_curResConfig || !_curResConfig->isMiniRes) return;
  _miniResDownloadingSet.clear();
  int64_t total = 0;
  if (_miniResConfig) {
    for (const auto& [name, substitute] : _miniResConfig->replaceResConfig) {
      const ResInfo* entry = _curResConfig->GetResInfo(name);
      if (!entry) {
        GameDebug::LogError("当前ResConfig不存在该小包资源信息,请检查: " + name);
        continue;
      }
      total += std::max<int64_t>(0, entry->size);
    }
  }
  _totalMiniResSize = total;
  _remainMiniResSize = total;
}

bool AssetUpdate::ValidateMiniRes(std::string_view bundleName) const {
  return _miniResConfig && _curResConfig && _miniResConfig->ValidateMiniRes(bundleName, *_curResConfig);
}

void AssetUpdate::OnCommonAssetsLoaded() {
  SetupMiniResDownloadInfo();
  SaveVersionConfig();
}

void AssetUpdate::SlientDownloadMiniRes(const std::string& bundleName) {
  if (_miniResDownloadingSet.contains(bundleName)) return;  // its download releases the request
  bool allowed = AutoUpgrade == AutoUpgradeType::ALL || (AutoUpgrade == AutoUpgradeType::WIFI && host_.IsWifi());
  if (!allowed) {
    // Not fetched now: the request goes on to the loader at once and ends
    // there with the loader's own failure instead of waiting for ever.
    if (host_.enqueueBundle) host_.enqueueBundle(bundleName, 0);
    return;
  }
  StartRoutine(SlientDownloadRoutine(bundleName));
}

// Starts one task for the bundle and one for each dependency, so they download side by side, then
// checks _miniResDownloadingSet once per frame until their names are gone. A failed task removes
// its name as well, so the request reaches the loader whether or not the files arrived. The name
// is taken by value because the routine can outlive the caller's string.
engine::Routine AssetUpdate::SlientDownloadRoutine(std::string bundleName) {
  const ResInfo* entry = _curResConfig ? _curResConfig->GetResInfo(bundleName) : nullptr;
  if (!entry) {
    if (host_.enqueueBundle) host_.enqueueBundle(bundleName, 0);
    co_return;
  }
  if (OnMinResUpdateBegin) OnMinResUpdateBegin();
  std::string remoteRoot = GetCDNBundleRoot();
  StartRoutine(DownloadMiniResTask(remoteRoot, bundleName));
  std::vector<std::string> dependencies = _curResConfig->GetAllDependencies(bundleName);
  if (!dependencies.empty()) {
    for (const std::string& name : dependencies) StartRoutine(DownloadMiniResTask(remoteRoot, name));
    auto anyInFlight = [&] {
      for (const std::string& name : dependencies) {
        if (_miniResDownloadingSet.contains(name)) return true;
      }
      return false;
    };
    while (anyInFlight()) co_await engine::NextFrame{};
  }
  while (_miniResDownloadingSet.contains(bundleName)) co_await engine::NextFrame{};
  if (host_.enqueueBundle) host_.enqueueBundle(bundleName, 0);
}

// Downloads and stores one deferred resource. It ends quietly when the name is already in flight
// or no longer deferred, so callers can pass every dependency without sorting out those already
// present. After the name enters _miniResDownloadingSet, each way out has to remove it again, or
// SlientDownloadRoutine would wait for ever.
engine::Routine AssetUpdate::DownloadMiniResTask(std::string remoteRoot, std::string bundleName) {
  if (_miniResDownloadingSet.contains(bundleName)) co_return;
  if (!_miniResConfig || !_miniResConfig->replaceResConfig.contains(bundleName)) co_return;
  const ResInfo* entry = _curResConfig ? _curResConfig->GetResInfo(bundleName) : nullptr;
  if (!entry) {
    GameDebug::LogError("当前ResConfig不存在该小包资源信息,请检查: " + bundleName);
    co_return;
  }
  // Has to stay before the first co_await: SlientDownloadRoutine looks at the set right after
  // starting its tasks, and a second task for the same name is turned away by it.
  _miniResDownloadingSet.insert(bundleName);
  std::string url = entry->GetRemotePath(remoteRoot);
  FetchResult fetched;
  co_await DownloadWithRetry(url, fetched);
  if (!fetched.ok) {
    _miniResDownloadingSet.erase(bundleName);
    GameDebug::LogError("DownloadMinResTask: " + url + " failed");
    co_return;
  }
  co_await StoreMiniRes(bundleName, std::move(fetched.bytes), url);
}

engine::Routine AssetUpdate::StoreMiniRes(std::string bundleName, std::vector<uint8_t> data, std::string url) {
  // Looked up afresh because the configuration can change during the download. If
  // DownloadMiniResNow stored the same bundle meanwhile, the name has left replaceResConfig and
  // these bytes are dropped.
  const ResInfo* entry = _curResConfig ? _curResConfig->GetResInfo(bundleName) : nullptr;
  if (!entry || !_miniResConfig || !_miniResConfig->replaceResConfig.contains(bundleName)) {
    _miniResDownloadingSet.erase(bundleName);
    co_return;
  }
  std::string localPath = entry->GetABPath(GameResPath::bundleRoot());
  // The worker gets its own copies of the entry and path and takes over the bytes, so it does not
  // read _curResConfig while other routines may be changing it.
  auto job = WorkerJob::Run(
      [info = *entry, bytes = std::move(data), localPath] { return StoreResource(info, bytes, localPath); });
  co_await job;
  if (!job->outcome.ok()) {
    _miniResDownloadingSet.erase(bundleName);
    GameDebug::LogError(DescribeStoreFailure(job->outcome, url, localPath, true));
    co_return;
  }
  OnSaveMiniResFinish(bundleName);
}

// The blocking counterpart of StoreMiniRes: unpacking and writing run on the calling thread, and
// the result is recorded before it returns.
void AssetUpdate::SaveMiniRes(const std::string& bundleName, std::span<const uint8_t> data, const std::string& url) {
  const ResInfo* entry = _curResConfig ? _curResConfig->GetResInfo(bundleName) : nullptr;
  if (!entry || !_miniResConfig || !_miniResConfig->replaceResConfig.contains(bundleName)) {
    _miniResDownloadingSet.erase(bundleName);
    return;
  }
  // Zipped entries are extracted here too: the archive itself is not a
  // resource file the loader could open.
  std::string localPath = entry->GetABPath(GameResPath::bundleRoot());
  StoreOutcome outcome = StoreResource(*entry, data, localPath);
  if (!outcome.ok()) {
    _miniResDownloadingSet.erase(bundleName);
    GameDebug::LogError(DescribeStoreFailure(outcome, url, localPath, true));
    return;
  }
  OnSaveMiniResFinish(bundleName);
}

void AssetUpdate::DownloadMiniResNow(std::string_view bundleName) {
  if (!_miniResConfig || !_curResConfig) return;
  // The immediate load opens the dependencies too: every deferred one is
  // fetched first, then the resource itself.
  std::vector<std::string> names = _curResConfig->GetAllDependencies(bundleName);
  names.emplace_back(bundleName);
  // A stored name leaves replaceResConfig by itself. This set covers the other case, a repeated
  // name whose download failed, which would otherwise be tried again.
  std::set<std::string, std::less<>> done;
  for (const std::string& name : names) {
    if (!done.insert(name).second || !_miniResConfig->replaceResConfig.contains(name)) continue;
    const ResInfo* entry = _curResConfig->GetResInfo(name);
    if (!entry) continue;
    std::string url = entry->GetRemotePath(GetCDNBundleRoot());
    // Caught for each name, so one failed download is logged and the remaining ones are still
    // tried.
    try {
      std::vector<uint8_t> bytes = DownloadSync(url);
      SaveMiniRes(name, bytes, url);
    } catch (const std::exception& e) {
      GameDebug::LogError(e.what());
    }
  }
}

// Records a stored resource: takes it off the deferred list, marks its entry as no longer in the
// package and lowers the remaining size. Both configurations must be set, as they are used here
// without a check.
void AssetUpdate::OnSaveMiniResFinish(const std::string& bundleName) {
  // `bundleName` must not refer to the key stored in replaceResConfig, since this erase would
  // destroy it and the name is still needed below.
  _miniResConfig->replaceResConfig.erase(bundleName);
  int64_t size = 0;
  if (ResInfo* entry = _curResConfig->Manifest.Find(bundleName)) {
    entry->isPackageRes = false;
    size = entry->size;
  }
  isDownloadAsset = true;
  _remainMiniResSize = std::max<int64_t>(0, _remainMiniResSize - size);
  size_t left = _miniResConfig->replaceResConfig.size();
  // Saves only at multiples of ten to spare writes: with 23 left, the next saves come at 20, 10
  // and 0. In between, finished resources are recorded in memory only.
  if (left % 10 == 0) {
    if (left == 0) {
      isDownloadAsset = false;
      _curResConfig->isMiniRes = false;
      // The last one is saved at once: a dropped background save would
      // leave the installation marked as reduced.
      SaveMiniResConfig();
      SaveResConfig();
    } else {
      SaveMiniResConfigAsync();
      SaveResConfigAsync();
    }
  }
  if (OnMinResUpdateFinish) OnMinResUpdateFinish();
  // Removing the name is what lets a waiting SlientDownloadRoutine go on, so it comes after the
  // entry and the deferred list are up to date.
  _miniResDownloadingSet.erase(bundleName);
}

}  // namespace tessera
