/*
 * Fetches the resources a reduced package left out and records each stored one in the shared
 * UpdateState. Queue starts a routine that runs one download task for the resource and one per
 * dependency, polls _miniResDownloadingSet until their names are gone, then hands the request to
 * the loader whether or not they succeeded. DownloadNow fetches the same names one after another,
 * blocking its caller. Both paths end a successful store in OnSaveMiniResFinish, which updates
 * configs, counters and saves. Waiters learn of an end only through the set, so a task that
 * entered its name must remove it on every exit.
 */
#include "update/engine/deferred_resource_downloader.h"

#include <fmt/format.h>

#include <filesystem>

#include "logging/game_debug.h"
#include "update/engine/asset_update.h"
#include "update/engine/kept_partial.h"
#include "update/engine/resource_store.h"
#include "update/game_res_path.h"

namespace tessera {

// Does nothing unless the current config is marked reduced. A negative size counts as zero and a
// name missing from the current config is logged and left out: sizes 100, 250 and -1 give a total
// of 350.
void DeferredResourceDownloader::Setup() {
  if (!state_._curResConfig || !state_._curResConfig->isMiniRes) return;
  _miniResDownloadingSet.clear();
  int64_t total = 0;
  if (state_._miniResConfig) {
    for (const auto& [name, substitute] : state_._miniResConfig->replaceResConfig) {
      const ResInfo* entry = state_._curResConfig->GetResInfo(name);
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

bool DeferredResourceDownloader::Validate(std::string_view bundleName) const {
  return state_._miniResConfig && state_._curResConfig &&
         state_._miniResConfig->ValidateMiniRes(bundleName, *state_._curResConfig);
}

void DeferredResourceDownloader::Queue(const std::string& bundleName) {
  if (_miniResDownloadingSet.contains(bundleName)) return;  // its download releases the request
  // WIFI mode asks the host at the moment of the request, so the same resource can be refused now
  // and fetched on a later request.
  bool allowed = state_.AutoUpgrade == AutoUpgradeType::ALL ||
                 (state_.AutoUpgrade == AutoUpgradeType::WIFI && update_.host().IsWifi());
  if (!allowed) {
    // Not fetched now: the request goes on to the loader at once and ends
    // there with the loader's own failure instead of waiting for ever.
    if (update_.host().enqueueBundle) update_.host().enqueueBundle(bundleName, 0);
    return;
  }
  update_.StartRoutine(SlientDownloadRoutine(bundleName));
}

// Waits on names, not on results: a failed download also leaves the set, so the request still
// reaches the loader. The name is taken by value because the routine outlives the call that
// started it.
engine::Routine DeferredResourceDownloader::SlientDownloadRoutine(std::string bundleName) {
  const ResInfo* entry = state_._curResConfig ? state_._curResConfig->GetResInfo(bundleName) : nullptr;
  if (!entry) {
    if (update_.host().enqueueBundle) update_.host().enqueueBundle(bundleName, 0);
    co_return;
  }
  if (update_.OnMinResUpdateBegin) update_.OnMinResUpdateBegin();
  std::string remoteRoot = update_.GetCDNBundleRoot();
  update_.StartRoutine(DownloadMiniResTask(remoteRoot, bundleName));
  std::vector<std::string> dependencies = state_._curResConfig->GetAllDependencies(bundleName);
  if (!dependencies.empty()) {
    for (const std::string& name : dependencies) update_.StartRoutine(DownloadMiniResTask(remoteRoot, name));
    // This check works only if each task has entered its name by the time StartRoutine returns; a
    // name not in the set counts as finished, which also covers dependencies that were never
    // deferred.
    auto anyInFlight = [&] {
      for (const std::string& name : dependencies) {
        if (_miniResDownloadingSet.contains(name)) return true;
      }
      return false;
    };
    while (anyInFlight()) co_await engine::NextFrame{};
  }
  while (_miniResDownloadingSet.contains(bundleName)) co_await engine::NextFrame{};
  if (update_.host().enqueueBundle) update_.host().enqueueBundle(bundleName, 0);
}

// An early return before the insert leaves the set untouched. If another routine is already
// fetching the name, the caller still waits for it, since it polls the same set.
engine::Routine DeferredResourceDownloader::DownloadMiniResTask(std::string remoteRoot, std::string bundleName) {
  if (_miniResDownloadingSet.contains(bundleName)) co_return;
  if (!state_._miniResConfig || !state_._miniResConfig->replaceResConfig.contains(bundleName)) co_return;
  const ResInfo* entry = state_._curResConfig ? state_._curResConfig->GetResInfo(bundleName) : nullptr;
  if (!entry) {
    GameDebug::LogError("当前ResConfig不存在该小包资源信息,请检查: " + bundleName);
    co_return;
  }
  // Nothing suspends between the check at the top and this insert, so two routines cannot both
  // start fetching the same name.
  _miniResDownloadingSet.insert(bundleName);
  std::string url = entry->GetRemotePath(remoteRoot);
  std::string localPath = entry->GetABPath(GameResPath::bundleRoot());
  FileFetchResult fetched;
  // Continued where a dropped connection or a killed run left it.
  co_await KeptPartial::Fetch(update_.fetcher(), *entry, url, localPath, UpdateSettings::ResourceBodyLimit(entry->size),
                              fetched);
  // Tested before ok so that a local write failure is reported with its path and reason, not as a
  // failed transfer.
  if (!fetched.storeError.empty()) {
    _miniResDownloadingSet.erase(bundleName);
    StoreOutcome failed{.kind = StoreOutcome::Kind::WriteError, .message = fetched.storeError};
    GameDebug::LogError(DescribeStoreFailure(failed, url, localPath, true));
    co_return;
  }
  if (!fetched.ok) {
    _miniResDownloadingSet.erase(bundleName);
    GameDebug::LogError("DownloadMinResTask: " + url + " failed");
    co_return;
  }
  co_await StoreMiniRes(bundleName, fetched, url);
}

engine::Routine DeferredResourceDownloader::StoreMiniRes(std::string bundleName, FileFetchResult fetched,
                                                         std::string url) {
  // Looked up again because the configs can change while the fetch is suspended: DownloadNow may
  // have stored this name meanwhile and taken it off the deferred list, and the fetched file is
  // then surplus.
  const ResInfo* entry = state_._curResConfig ? state_._curResConfig->GetResInfo(bundleName) : nullptr;
  if (!entry || !state_._miniResConfig || !state_._miniResConfig->replaceResConfig.contains(bundleName)) {
    _miniResDownloadingSet.erase(bundleName);
    std::error_code ignored;
    std::filesystem::remove(fetched.path, ignored);
    if (entry) KeptPartial::Release(*entry);
    co_return;
  }
  ResInfo stored = *entry;  // the manifest may change while the worker stores it
  std::string localPath = stored.GetABPath(GameResPath::bundleRoot());
  // The worker gets copies of all it needs and touches neither state_ nor the set; the bookkeeping
  // waits until the routine resumes.
  auto job = WorkerJob::Run([info = stored, fetched, localPath, limit = update_.settings().maxUnpackedBytes] {
    return StoreDownloadedResource(info, fetched.path, fetched.md5, localPath, limit);
  });
  co_await job;
  // Comes after the job because the worker reads the fetched file, and before the outcome check so
  // that a failed store releases it too.
  KeptPartial::Release(stored);
  if (!job->outcome.ok()) {
    _miniResDownloadingSet.erase(bundleName);
    GameDebug::LogError(DescribeStoreFailure(job->outcome, url, localPath, true));
    co_return;
  }
  OnSaveMiniResFinish(bundleName);
}

void DeferredResourceDownloader::Save(const std::string& bundleName, std::span<const uint8_t> data,
                                      const std::string& url) {
  const ResInfo* entry = state_._curResConfig ? state_._curResConfig->GetResInfo(bundleName) : nullptr;
  if (!entry || !state_._miniResConfig || !state_._miniResConfig->replaceResConfig.contains(bundleName)) {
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

void DeferredResourceDownloader::DownloadNow(std::string_view bundleName) {
  if (!state_._miniResConfig || !state_._curResConfig) return;
  // The immediate load opens the dependencies too: every deferred one is
  // fetched first, then the resource itself.
  std::vector<std::string> names = state_._curResConfig->GetAllDependencies(bundleName);
  names.emplace_back(bundleName);
  std::set<std::string, std::less<>> done;
  for (const std::string& name : names) {
    // Skips repeated names and those not deferred, including any already stored. Save erases from
    // replaceResConfig, which is harmless here because the loop walks its own list.
    if (!done.insert(name).second || !state_._miniResConfig->replaceResConfig.contains(name)) continue;
    const ResInfo* entry = state_._curResConfig->GetResInfo(name);
    if (!entry) continue;
    std::string url = entry->GetRemotePath(update_.GetCDNBundleRoot());
    // Caught per name, so one failed dependency is logged and the remaining names, the requested
    // resource last, still get their attempt.
    try {
      std::vector<uint8_t> bytes = UpdateFetcher::FetchBlocking(url, UpdateSettings::ResourceBodyLimit(entry->size));
      Save(name, bytes, url);
    } catch (const std::exception& e) {
      GameDebug::LogError(e.what());
    }
  }
}

// Needs both configs present, and bundleName must not refer to the key inside replaceResConfig,
// because it is read again after that entry is erased.
void DeferredResourceDownloader::OnSaveMiniResFinish(const std::string& bundleName) {
  state_._miniResConfig->replaceResConfig.erase(bundleName);
  int64_t size = 0;
  if (ResInfo* entry = state_._curResConfig->Manifest.Find(bundleName)) {
    entry->isPackageRes = false;
    size = entry->size;
  }
  state_.isDownloadAsset = true;
  _remainMiniResSize = std::max<int64_t>(0, _remainMiniResSize - size);
  size_t left = state_._miniResConfig->replaceResConfig.size();
  // Saves on every tenth resource instead of each one: with 23 deferred, background saves happen
  // when 20 and 10 are left, and the blocking one at 0.
  if (left % 10 == 0) {
    if (left == 0) {
      state_.isDownloadAsset = false;
      state_._curResConfig->isMiniRes = false;
      // The last one is saved at once: a dropped background save would
      // leave the installation marked as reduced.
      update_.SaveMiniResConfig();
      update_.SaveResConfig();
    } else {
      update_.SaveMiniResConfigAsync();
      update_.SaveResConfigAsync();
    }
  }
  // Runs once per stored resource, while OnMinResUpdateBegin runs once per queued download, so the
  // two do not pair up: a resource with two deferred dependencies gives one begin and up to three
  // finishes.
  if (update_.OnMinResUpdateFinish) update_.OnMinResUpdateFinish();
  // Erased last, so a routine waiting on this name resumes only after the configs and counters are
  // up to date.
  _miniResDownloadingSet.erase(bundleName);
}

}  // namespace tessera
