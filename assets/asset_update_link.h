#pragma once
// What the asset manager needs from the update engine: the current
// resource configuration and package offsets, and the deferred ("mini")
// resources a reduced installation still has to fetch. The update engine
// implements it and hands itself to AssetManager::SetUpdateLink (clearing
// it before it goes away). FixedResourceState serves a configuration that
// does not change (tools, tests, players without updates). Main thread.

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "update/internal_res_config.h"
#include "update/res_config.h"

namespace tessera {

class AssetUpdateLink {
 public:
  virtual ~AssetUpdateLink() = default;
  virtual const ResConfig* curResConfig() const = 0;
  virtual const internalResConfig* curInternalResConfig() const = 0;
  // The name, or any of its dependencies, is a deferred resource still missing.
  virtual bool ValidateMiniRes(std::string_view /*bundleName*/) const { return false; }
  // Fetches the deferred resource now, blocking, and stores it (a
  // synchronous load needs it). Does nothing for other names.
  virtual void DownloadMiniResNow(std::string_view /*bundleName*/) {}
  // Takes an asynchronous request's deferred bundle for the background
  // fetch, which calls AssetManager::EnqueueBundle(name, 0) once all of its
  // files have arrived.
  virtual void QueueMiniResDownload(const std::string& /*bundleName*/) {}
  // The common assets are open: set up the deferred-download information
  // and save the version configuration.
  virtual void OnCommonAssetsLoaded() {}
  // Where a bundle of the configuration lies.
  virtual std::string BundlePath(const ResInfo& info) const { return info.loadPath(curInternalResConfig()); }
};

class FixedResourceState : public AssetUpdateLink {
 public:
  FixedResourceState(ResConfig config, std::unique_ptr<internalResConfig> packageOffsets = nullptr)
      : config_(std::move(config)), offsets_(std::move(packageOffsets)) {}
  const ResConfig* curResConfig() const override { return &config_; }
  const internalResConfig* curInternalResConfig() const override { return offsets_.get(); }
  ResConfig& config() { return config_; }

 private:
  ResConfig config_;
  std::unique_ptr<internalResConfig> offsets_;
};

}  // namespace tessera
