/*
 * Offers asset loading and unloading in one place and passes the work on: path-based loads and
 * bundle references go to the AssetManager, atlas clean-up to AssetBundleInfo, and other requests
 * to engine::Resources or GameResPath. Loads and bundle calls fetch the manager through Manager,
 * which logs when there is none; a load then reports failure and the other calls do nothing. The
 * automatic atlas unloading switch is kept per engine and read by CallUpdate.
 */
#include "assets/resource_manager.h"

#include "assets/asset_bundle_info.h"
#include "assets/asset_manager.h"
#include "assets/asset_name_info.h"
#include "assets/global_event_hanlder.h"
#include "logging/game_debug.h"
#include "engine/bundle/resources.h"
#include "engine/core/per_engine.h"
#include "update/game_res_path.h"

namespace tessera {
namespace {

struct Switch {
  bool autoUnloadAtlas = true;
};
Switch& State() { return engine::PerEngine<Switch>(); }

// The manager, or null after logging that there is none.
AssetManager* Manager(const char* operation) {
  AssetManager* m = AssetManager::Instance();
  if (!m) GameDebug::LogError(std::string("ResourceManager.") + operation + ": no AssetManager");
  return m;
}


}  // namespace

bool ResourceManager::autoUnloadAtlas() { return State().autoUnloadAtlas; }
void ResourceManager::set_autoUnloadAtlas(bool on) {
  State().autoUnloadAtlas = on;
  // The idle test in CallUpdate holds while the switch is off, so work may have been lowered
  // meanwhile and has to be raised again.
  if (on) work.Raise();
}

void ResourceManager::CallUpdate() {
  // Idle means the switch is off or no atlas bundle is listed. Otherwise each call makes a single
  // UnloadOneUnusedAtlas call, which spreads the unloading over updates.
  if (work.LowerIfIdle([] { return !autoUnloadAtlas() || AssetBundleInfo::atlasAssetBundleList().empty(); })) return;
  AssetBundleInfo::UnloadOneUnusedAtlas();
}

std::string ResourceManager::GetPersistentDataPath() { return GameResPath::persistentDataPath(); }

bool ResourceManager::IsExist(std::string_view path) {
  AssetManager* m = AssetManager::Instance();
  // Parsed before the manager is tested, so an unknown group throws even when there is no manager.
  const AssetNameInfo& name = AssetNameInfo::ParseAssetPath(path);
  if (!m || !m->updateLink() || !name.bundleName) return false;
  const ResConfig* config = m->updateLink()->curResConfig();
  // Looks up the bundle, not the asset: UI/A/Icon.png and UI/B/Icon.jpg both ask for ui/icon and
  // get the same answer.
  return config && config->GetResInfo(*name.bundleName) != nullptr;
}

std::shared_ptr<engine::Asset> ResourceManager::Load(std::string_view path) {
  AssetManager* m = Manager("Load");
  return m ? m->LoadAsset(path) : nullptr;
}

void ResourceManager::LoadAsync(int32_t eventid, std::string_view path) {
  // Copied because the callback can run after the text behind the caller's string_view has gone.
  std::string p(path);
  LoadAsync(path, [eventid, p](const std::shared_ptr<engine::Asset>& asset, LoadErrorCode) {
    if (asset) {
      GlobalEventHanlder::Call(eventid, p, asset.get());
    } else {
      GlobalEventHanlder::Call(eventid, p, nullptr);
    }
  });
}

void ResourceManager::LoadAsync(std::string_view path, OnLoadAssetCallback callback) {
  AssetManager* m = Manager("LoadAsync");
  std::string p(path);
  auto fail = [p, callback] {
    if (callback) callback(nullptr, LoadErrorCode::AssetLoadFail);
    GameDebug::LogError("LoadAssetAsync Error! " + p);
  };
  // Without a manager the callback runs before LoadAsync returns, so callers must be ready for it
  // at once.
  if (!m) return fail();
  m->LoadAssetAsync(
      path, [callback](const std::shared_ptr<engine::Asset>& asset) { if (callback) callback(asset, LoadErrorCode::None); },
      fail, std::nullopt, AssetManager::DEFAULT_PRIORITY);
}

void ResourceManager::UnloadAtlas(bool unloadall) { AssetBundleInfo::UnloadUnusedAtlas(unloadall); }

void ResourceManager::UnloadUnusedAssetBundle() {
  if (AssetManager* m = Manager("UnloadUnusedAssetBundle")) m->UnloadUnusedAssetBundle();
}

void ResourceManager::UnloadUnusedAssets() { engine::Resources::UnloadUnusedAssets(); }

void ResourceManager::UnloadAsset(engine::Asset* object) {
  if (object) engine::Resources::UnloadAsset(object);
}

void ResourceManager::AddAssetBundleRef(std::string_view path) {
  if (AssetManager* m = Manager("AddAssetBundleRef")) m->AddAssetBundleRef(path);
}

void ResourceManager::DelAssetBundleRef(std::string_view path) {
  if (AssetManager* m = Manager("DelAssetBundleRef")) m->DelAssetBundleRef(path);
}

void ResourceManager::UnloadAssetBundle(std::string_view path, bool unloadAll) {
  if (AssetManager* m = Manager("UnloadAssetBundle")) m->UnloadAssetBundle(path, unloadAll);
}

std::shared_ptr<engine::Asset> ResourceManager::ResourcesLoad(std::string_view path) {
  return engine::Resources::Load(path);
}

std::shared_ptr<engine::Texture2D> ResourceManager::LoadStreamingAssetsTexture(std::string_view path) {
  return AssetManager::LoadStreamingAssetsTexture(path);
}

}  // namespace tessera
