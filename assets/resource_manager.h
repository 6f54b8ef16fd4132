#pragma once
// ResourceManager: the asset interface of scripts and map code, static
// operations over the asset manager, plus the background release of atlas
// textures that the Lua host pumps once per frame (CallUpdate).
// Asynchronous loads cannot be abandoned: neither form returns a handle.
// Main thread; autoUnloadAtlas resets to true with the engine.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/work_mark.h"
#include "engine/render/asset.h"
#include "engine/render/texture.h"

namespace tessera {

enum class LoadErrorCode { None = 0, BundleLoadFail = 1, AssetLoadFail = 2, Cancel = 3 };

using OnLoadAssetCallback = std::function<void(const std::shared_ptr<engine::Asset>& asset, LoadErrorCode code)>;

class ResourceManager {
 public:
  static bool autoUnloadAtlas();
  static void set_autoUnloadAtlas(bool on);
  // One atlas bundle examined per frame while autoUnloadAtlas is on.
  static void CallUpdate();
  // Up while autoUnloadAtlas is on and atlas bundles are loaded.
  static inline const engine::WorkMark work;

  static std::string GetPersistentDataPath();
  // The current configuration has an entry for the path's bundle.
  static bool IsExist(std::string_view path);
  static std::shared_ptr<engine::Asset> Load(std::string_view path);
  // Reports to the scripts' global event function: (eventid, path, object),
  // or (eventid, path, nil) followed by the error line "LoadAssetAsync Error! <path>".
  static void LoadAsync(int32_t eventid, std::string_view path);
  // For engine-side code: callback(object, None), or callback(null,
  // AssetLoadFail) followed by the same error line.
  static void LoadAsync(std::string_view path, OnLoadAssetCallback callback);
  static void UnloadAtlas(bool unloadall = false);
  static void UnloadUnusedAssetBundle();
  static void UnloadUnusedAssets();
  static void UnloadAsset(engine::Asset* object);
  static void AddAssetBundleRef(std::string_view path);
  static void DelAssetBundleRef(std::string_view path);
  static void UnloadAssetBundle(std::string_view path, bool unloadAll = false);
  // A resource built into the package (not from a bundle).
  static std::shared_ptr<engine::Asset> ResourcesLoad(std::string_view path);
  static std::shared_ptr<engine::Texture2D> LoadStreamingAssetsTexture(std::string_view path);
};

}  // namespace tessera
