#pragma once
// DeferredResourceDownloader: deferred resources of a reduced package,
// fetched in the background when the asset loader first asks for them (or
// for something that needs them), after which the waiting load request is
// released into the loader's queue; or fetched at once, blocking, for an
// immediate load.

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "engine/routine/routine.h"
#include "update/engine/update_fetcher.h"

namespace tessera {

class AssetUpdate;
struct UpdateState;

class DeferredResourceDownloader {
 public:
  DeferredResourceDownloader(AssetUpdate& update, UpdateState& state) : update_(update), state_(state) {}

  // Starts the bookkeeping of a reduced installation (sizes, downloading set).
  void Setup();
  bool Validate(std::string_view bundleName) const;
  // A background download of the resource and its deferred dependencies.
  void Queue(const std::string& bundleName);
  // The blocking download of the resource and its deferred dependencies.
  void DownloadNow(std::string_view bundleName);
  // Stores bytes fetched by the blocking fetch.
  void Save(const std::string& bundleName, std::span<const uint8_t> data, const std::string& url);

  const std::set<std::string, std::less<>>& downloading() const { return _miniResDownloadingSet; }
  int64_t totalSize() const { return _totalMiniResSize; }
  int64_t remainingSize() const { return _remainMiniResSize; }

 private:
  engine::Routine SlientDownloadRoutine(std::string bundleName);
  engine::Routine DownloadMiniResTask(std::string remoteRoot, std::string bundleName);
  engine::Routine StoreMiniRes(std::string bundleName, FileFetchResult fetched, std::string url);
  void OnSaveMiniResFinish(const std::string& bundleName);

  AssetUpdate& update_;
  UpdateState& state_;
  std::set<std::string, std::less<>> _miniResDownloadingSet;
  int64_t _totalMiniResSize = 0;
  int64_t _remainMiniResSize = 0;
};

}  // namespace tessera
