#pragma once
// AssetBundleInfo: the asset manager's record of one bundle: the open
// bundle, the assets cached out of it, two usage counts that decide whether
// it may close (asynchronous loads relying on it, and references by asset
// path), and for "atlas/" bundles the atlases whose textures can be
// released from memory while the atlases stay loaded.
//
// A bundle is in use, and does not close, while loadingCount > 0 or
// refCount() > 0; refCount() is the number of distinct asset paths holding
// it, not the sum of their counts. Class-wide: the records whose atlases
// were loaded (in loading order; the list only grows) and a round-robin
// cursor over them for the background release. Main thread; the class-wide
// state resets with the engine.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundle/asset_bundle.h"
#include "engine/render/ui_atlas.h"
#include "engine/routine/routine.h"

namespace tessera {

class AssetBundleInfo : public std::enable_shared_from_this<AssetBundleInfo> {
 public:
  AssetBundleInfo(std::string bundleName, std::shared_ptr<engine::AssetBundle> bundle = nullptr);

  std::string bundleName;
  std::shared_ptr<engine::AssetBundle> assetBundle;  // null before opening, after a failed open, after closing
  std::shared_ptr<engine::Asset> onlyAsset;           // the single asset of a one-asset bundle, once cached
  std::optional<std::vector<std::shared_ptr<engine::Asset>>> assetList;  // all assets of a larger one
  int32_t loadingCount = 0;
  std::map<std::string, int32_t, std::less<>> refBundles;  // asset path -> times added
  std::optional<std::vector<std::shared_ptr<engine::UIAtlas>>> atlasList;  // "atlas/" bundles
  std::string atlasName;
  bool firstCheckAtlas = true;

  int refCount() const { return int(refBundles.size()); }
  bool IsInUse() const { return loadingCount > 0 || refCount() > 0; }

  void AddRef(std::string_view assetPath);
  void DelRef(std::string_view assetPath);
  void AddLoadingCount() { ++loadingCount; }
  void DelLoaingCount() { --loadingCount; }
  int32_t LoadingCount() const { return loadingCount; }

  // Stores the opened bundle and loads its atlases.
  void Load(std::shared_ptr<engine::AssetBundle> ab);
  void LoadAtlas();
  // False, doing nothing, while in use; otherwise closes the bundle (with
  // unloadAll its loaded objects are destroyed too) and returns true, also
  // when it was not open.
  bool Unload(bool unloadAll = false);

  bool Contains(std::string_view assetName) const;
  // The asset named by the file name of `assetName` without extension.
  std::shared_ptr<engine::Asset> LoadAsset(std::string_view assetName, engine::ObjectType type) const;
  std::shared_ptr<engine::AssetBundleRequest> LoadAssetAsync(std::string_view assetName, engine::ObjectType type) const;
  std::optional<std::vector<std::shared_ptr<engine::Asset>>> LoadAllAsset() const;
  // Loads every asset in one asynchronous step and caches them: two or more
  // in assetList, exactly one in onlyAsset.
  engine::Routine CacheAllAssetAsync();
  // From assetList: the first asset whose name is the file name of
  // `assetName` without extension (exact) and whose own class is exactly
  // `type` (any class for the general kind).
  std::shared_ptr<engine::Asset> FindAsset(std::string_view assetName, engine::ObjectType type) const;

  // Releases the atlas textures (false without atlases or while loading).
  bool UnloadAtlas();
  // Has atlases, is not loading, and the UI toolkit finds the atlas idle.
  bool QualifiesForAtlasRelease() const;

  static const std::vector<std::shared_ptr<AssetBundleInfo>>& atlasAssetBundleList();
  static int unloadAtlasIndex();
  static void UnloadUnusedAtlas(bool unloadAll = false);
  static void UnloadOneUnusedAtlas();
  static std::vector<std::shared_ptr<engine::UIAtlas>> GetAllAtlas();
};

// The file name of an asset name without directories and last extension
// ("Login/LoginBg.png" -> "LoginBg").
std::string_view AssetFileStem(std::string_view assetName);

}  // namespace tessera
