#pragma once
// Development mode's resources: a folder of source assets laid out as the
// bundle builder reads them, built into bundles in a cache folder when it
// is made and whenever Rebuild is called, and served to the asset manager
// as its resource configuration, so scripts load them exactly as they
// would from a built package.

#include <filesystem>
#include <string>
#include <vector>

#include "assets/asset_update_link.h"
#include "assets/bundle_builder.h"

namespace tessera {

class SourceAssetFolder : public AssetUpdateLink {
 public:
  // Builds at once; throws BundleBuildError (naming the asset at fault) or
  // a filesystem error, leaving nothing half-served.
  SourceAssetFolder(std::filesystem::path source, std::filesystem::path cache);

  // Builds again; returns the names of the bundles whose contents changed
  // (new and removed ones too). On an error the old bundles stay served.
  std::vector<std::string> Rebuild();

  const std::filesystem::path& source() const { return source_; }
  size_t bundleCount() const { return config_.Manifest.size(); }

  const ResConfig* curResConfig() const override { return &config_; }
  const internalResConfig* curInternalResConfig() const override { return nullptr; }
  std::string BundlePath(const ResInfo& info) const override { return info.GetABPath(cache_.string()); }

 private:
  ResConfig Build();

  std::filesystem::path source_;
  std::filesystem::path cache_;
  ResConfig config_;
};

}  // namespace tessera
