#include "assets/source_asset_folder.h"

#include <set>

namespace tessera {

SourceAssetFolder::SourceAssetFolder(std::filesystem::path source, std::filesystem::path cache)
    : source_(std::move(source)), cache_(std::move(cache)) {
  // Bundles of an earlier run may be of other sources: start empty.
  std::filesystem::remove_all(cache_);
  config_ = Build();
}

ResConfig SourceAssetFolder::Build() {
  BundleBuildOptions options;
  options.source = source_;
  options.output = cache_;
  options.packageResources = false;
  return BuildBundles(options).config;
}

std::vector<std::string> SourceAssetFolder::Rebuild() {
  // Files are named by their CRC, so the bundles still open keep theirs.
  ResConfig built = Build();
  std::set<std::string> changed;
  for (const ResInfo& info : built.Manifest) {
    const ResInfo* old = config_.GetResInfo(info.bundleName.view());
    if (!old || old->CRC != info.CRC) changed.insert(info.bundleName.str());
  }
  for (const ResInfo& info : config_.Manifest) {
    if (!built.GetResInfo(info.bundleName.view())) changed.insert(info.bundleName.str());
  }
  config_ = std::move(built);
  return {changed.begin(), changed.end()};
}

}  // namespace tessera
