/*
 * Tracks what one bundle has open, cached and referenced, and releases atlas textures across all
 * such records. Load stores the opened bundle and runs LoadAtlas, which enters an "atlas/" record
 * into a list shared per engine; the release functions walk that list, either whole or one record
 * per call. Name lookups first cut the asset name to its stem, so paths with directories and an
 * extension work. FindAsset answers from what CacheAllAssetAsync stored, while LoadAsset and
 * LoadAssetAsync go to the open bundle itself.
 */
#include "assets/asset_bundle_info.h"

#include "assets/resource_manager.h"
#include "engine/core/marked_list.h"
#include "engine/core/per_engine.h"
#include "engine/render/atlas_usage.h"

namespace tessera {
namespace {

struct AtlasRecords {
  engine::MarkedList<std::shared_ptr<AssetBundleInfo>> list{ResourceManager::work};  // examined once a frame
  // Starts at -1 because UnloadOneUnusedAtlas increments before it reads, so the first call
  // examines record 0.
  int unloadAtlasIndex = -1;
};
AtlasRecords& Atlases() { return engine::PerEngine<AtlasRecords>(); }

}  // namespace

std::string_view AssetFileStem(std::string_view assetName) {
  size_t slash = assetName.rfind('/');
  std::string_view file = slash == std::string_view::npos ? assetName : assetName.substr(slash + 1);
  // Without a dot rfind gives npos and the whole name is kept; "a.b.png" gives "a.b". The result
  // is a view into the argument and must not outlive it.
  return file.substr(0, file.rfind('.'));
}

AssetBundleInfo::AssetBundleInfo(std::string bundleName, std::shared_ptr<engine::AssetBundle> bundle)
    : bundleName(std::move(bundleName)), assetBundle(std::move(bundle)) {}

void AssetBundleInfo::AddRef(std::string_view assetPath) {
  auto it = refBundles.find(assetPath);
  if (it == refBundles.end()) {
    refBundles.emplace(std::string(assetPath), 1);
  } else {
    ++it->second;
  }
}

void AssetBundleInfo::DelRef(std::string_view assetPath) {
  auto it = refBundles.find(assetPath);
  if (it == refBundles.end()) return;
  // The entry has to go at zero because refCount() counts entries, not their values. A path added
  // twice needs two DelRef calls before it stops holding the bundle.
  if (--it->second <= 0) refBundles.erase(it);
}

void AssetBundleInfo::Load(std::shared_ptr<engine::AssetBundle> ab) {
  assetBundle = std::move(ab);
  LoadAtlas();
}

void AssetBundleInfo::LoadAtlas() {
  if (!bundleName.starts_with("atlas/") || !assetBundle) return;
  // Set even if the bundle yields no atlases: later checks ask whether the list exists, not
  // whether it has entries.
  atlasList.emplace();
  for (const auto& asset : assetBundle->LoadAllAssets(engine::ObjectType::Of<engine::UIAtlas>())) {
    auto atlas = std::static_pointer_cast<engine::UIAtlas>(asset);
    atlasList->push_back(atlas);
    // With several textured atlases the last one's texture name stays, and the idle check goes by
    // that single name.
    if (atlas->texture()) atlasName = atlas->texture()->name();
  }
  // shared_from_this requires the record to be owned by a shared_ptr already, as those made by
  // AssetManager::Record are.
  Atlases().list.push_back(shared_from_this());
}

bool AssetBundleInfo::Unload(bool unloadAll) {
  if (IsInUse()) return false;
  if (assetBundle) assetBundle->Unload(unloadAll);
  assetBundle = nullptr;
  return true;
}

bool AssetBundleInfo::Contains(std::string_view assetName) const {
  return assetBundle && assetBundle->Contains(AssetFileStem(assetName));
}

std::shared_ptr<engine::Asset> AssetBundleInfo::LoadAsset(std::string_view assetName, engine::ObjectType type) const {
  if (!assetBundle || assetName.empty()) return nullptr;
  return assetBundle->LoadAsset(AssetFileStem(assetName), type);
}

std::shared_ptr<engine::AssetBundleRequest> AssetBundleInfo::LoadAssetAsync(std::string_view assetName,
                                                                            engine::ObjectType type) const {
  if (!assetBundle || assetName.empty()) return nullptr;
  return assetBundle->LoadAssetAsync(AssetFileStem(assetName), type);
}

std::optional<std::vector<std::shared_ptr<engine::Asset>>> AssetBundleInfo::LoadAllAsset() const {
  if (!assetBundle) return std::nullopt;
  return assetBundle->LoadAllAssets();
}

engine::Routine AssetBundleInfo::CacheAllAssetAsync() {
  if (!assetBundle) co_return;
  auto self = shared_from_this();  // the record outlives the wait
  auto request = assetBundle->LoadAllAssetsAsync();
  if (!request) co_return;
  if (!request->isDone()) co_await request;  // already done when the open decoded everything
  const auto& all = request->allAssets();
  // An empty result sets neither member, so a later load through the manager tries the caching
  // again.
  if (all.size() >= 2) {
    assetList = all;
  } else if (all.size() == 1) {
    onlyAsset = all.front();
  }
}

std::shared_ptr<engine::Asset> AssetBundleInfo::FindAsset(std::string_view assetName, engine::ObjectType type) const {
  if (!assetList) return nullptr;
  std::string_view stem = AssetFileStem(assetName);
  for (const auto& asset : *assetList) {
    // Comparing the class as well as the name tells apart assets that share a stem, such as a
    // texture and a prefab.
    if (asset && asset->name() == stem && type.IsExactly(*asset)) return asset;
  }
  return nullptr;
}

bool AssetBundleInfo::UnloadAtlas() {
  if (!atlasList || loadingCount > 0) return false;
  for (const auto& atlas : *atlasList) {
    if (atlas) atlas->ReleaseTextures();
  }
  firstCheckAtlas = false;
  return true;
}

bool AssetBundleInfo::QualifiesForAtlasRelease() const {
  // The toolkit is asked last, so records without atlases or with a running load never reach it.
  return atlasList && loadingCount <= 0 && engine::AtlasUsage::IsAtlasCanUnload(atlasName, firstCheckAtlas);
}

const std::vector<std::shared_ptr<AssetBundleInfo>>& AssetBundleInfo::atlasAssetBundleList() { return Atlases().list.items(); }
int AssetBundleInfo::unloadAtlasIndex() { return Atlases().unloadAtlasIndex; }

void AssetBundleInfo::UnloadUnusedAtlas(bool unloadAll) {
  // A copy of the list, so the walk does not depend on the shared list staying unchanged while
  // textures are released.
  auto list = Atlases().list.items();
  if (unloadAll) {
    // Skips the idle check, but UnloadAtlas still refuses a record that is loading. Textures in
    // use may be released here, hence the panel rebuild afterwards.
    for (const auto& record : list) record->UnloadAtlas();
    engine::AtlasUsage::RebuildAllPanels();
    return;
  }
  for (const auto& record : list) {
    if (record->QualifiesForAtlasRelease()) record->UnloadAtlas();
  }
}

void AssetBundleInfo::UnloadOneUnusedAtlas() {
  auto& state = Atlases();
  if (state.list.empty()) return;
  // With three records, successive calls examine 0, 1, 2 and then 0 again. The cursor moves on
  // even when the record does not qualify, so a busy atlas cannot hold up the others.
  if (++state.unloadAtlasIndex >= int(state.list.size())) state.unloadAtlasIndex = 0;
  auto record = state.list[size_t(state.unloadAtlasIndex)];
  if (record->QualifiesForAtlasRelease()) record->UnloadAtlas();
}

std::vector<std::shared_ptr<engine::UIAtlas>> AssetBundleInfo::GetAllAtlas() {
  std::vector<std::shared_ptr<engine::UIAtlas>> all;
  for (const auto& record : Atlases().list.items()) {
    if (record->atlasList) all.insert(all.end(), record->atlasList->begin(), record->atlasList->end());
  }
  return all;
}

}  // namespace tessera
