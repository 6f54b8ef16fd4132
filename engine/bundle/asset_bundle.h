#pragma once
// An open asset bundle: the engine object for one bundle file (see
// BundleFile), opened from a file at a byte offset synchronously or on a
// worker thread, with loads of one asset, of all assets and of all assets
// of a kind, synchronous or asynchronous, and closing with or without
// destroying what was loaded from it.
//
// Assets are looked up by name (the file name without extension; an exact
// match first, then one ignoring letter case) and restricted to a kind of
// object (ObjectType). A loaded asset is kept by the bundle, so loading it
// again returns the same object until the bundle is closed.
//
// Only one bundle of a name is open at a time: opening a second bundle with
// the name of an open one fails. Open bundles are found by name, which is
// how references between bundles resolve (ResolveReference).
//
// Main thread, except the file work of the asynchronous calls, which runs
// on the engine's worker pool; their results arrive through the engine's
// main-thread queue, so a routine awaiting them resumes on the main thread.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundle/bundle_file.h"
#include "engine/bundle/bundle_result.h"
#include "engine/bundle/object_type.h"
#include "engine/render/asset.h"
#include "engine/routine/routine.h"

namespace tessera::engine {

class AssetBundle;

class AssetBundleCreateRequest : public AsyncOperation {
 public:
  // The opened bundle once done, or null with error().
  const std::shared_ptr<AssetBundle>& assetBundle() const { return bundle_; }
  const std::string& error() const { return error_; }

 private:
  friend class AssetBundle;
  std::shared_ptr<AssetBundle> bundle_;
  std::string error_;
};

class AssetBundleRequest : public AsyncOperation {
 public:
  // The first asset found (null when none), and every asset found.
  std::shared_ptr<Asset> asset() const { return assets_.empty() ? nullptr : assets_.front(); }
  const std::vector<std::shared_ptr<Asset>>& allAssets() const { return assets_; }

 private:
  friend class AssetBundle;
  std::vector<std::shared_ptr<Asset>> assets_;
};

// A reference from one asset to another ({"$ref": ...} in packed JSON).
struct AssetReference {
  std::string bundle;  // empty: the referring asset's own bundle
  std::string asset;   // the asset's name
  std::string kind;    // its kind tag; empty: any
};

class AssetBundle : public Object {
 public:
  struct PrivateTag {
   private:
    friend class AssetBundle;
    PrivateTag() = default;
  };
  AssetBundle(PrivateTag, std::shared_ptr<const BundleFile> file);
  ~AssetBundle() override;

  static BundleResult<std::shared_ptr<AssetBundle>> LoadFromFile(const std::string& path, uint64_t offset = 0);
  // The file work runs on a worker. A small bundle (read whole when opened)
  // also has the assets whose loaders may run there decoded on the worker,
  // so loading them afterwards needs no second trip.
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path, uint64_t offset = 0);
  static BundleResult<std::shared_ptr<AssetBundle>> LoadFromMemory(std::vector<uint8_t> bytes);
  static std::vector<std::shared_ptr<AssetBundle>> GetAllLoadedAssetBundles();
  static std::shared_ptr<AssetBundle> FindLoaded(std::string_view bundleName);

  bool isOpen() const { return file_ != nullptr; }
  const BundleIndex& index() const;
  bool Contains(std::string_view assetName) const;
  std::vector<std::string> GetAllAssetNames() const;

  // Null when closed, missing, of another kind, or damaged (the reason is
  // written to the engine log as a warning).
  std::shared_ptr<Asset> LoadAsset(std::string_view assetName, ObjectType type = ObjectType::Any());
  template <class T>
  std::shared_ptr<T> LoadAsset(std::string_view assetName) {
    return std::dynamic_pointer_cast<T>(LoadAsset(assetName, ObjectType::Of<T>()));
  }
  std::vector<std::shared_ptr<Asset>> LoadAllAssets(ObjectType type = ObjectType::Any());
  // Asynchronous forms: null when the bundle is closed.
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view assetName, ObjectType type = ObjectType::Any());
  std::shared_ptr<AssetBundleRequest> LoadAllAssetsAsync(ObjectType type = ObjectType::Any());

  // Closes the bundle; with `unloadAllLoadedObjects` every asset loaded
  // from it is destroyed too, otherwise those assets live on with whoever
  // holds them. Idempotent.
  void Unload(bool unloadAllLoadedObjects);

  // The asset a reference names, from this bundle or another open one;
  // null (with a warning in the engine log) when it cannot be found.
  std::shared_ptr<Asset> ResolveReference(const AssetReference& ref);

 private:
  // Entries matching a name: exact matches, else case-insensitive ones.
  std::vector<size_t> EntriesNamed(std::string_view name) const;
  std::shared_ptr<Asset> LoadEntry(size_t i);
  void Cache(size_t i, std::shared_ptr<Asset> asset);
  std::shared_ptr<AssetBundleRequest> LoadEntriesAsync(std::vector<size_t> entries, ObjectType type);
  static BundleResult<std::shared_ptr<AssetBundle>> Adopt(std::shared_ptr<const BundleFile> file);

  std::shared_ptr<const BundleFile> file_;
  std::map<size_t, std::shared_ptr<Asset>> loaded_;
  std::set<size_t> loading_;  // entries being loaded now (reference cycles)
};

}  // namespace tessera::engine
