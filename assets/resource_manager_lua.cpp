/*
 * Binds the asset classes to Lua. The ResourceManager lambdas take paths as std::string by value,
 * so the string_view passed on stays valid for the length of the call, and they turn optional
 * flags into plain booleans. RegisterAssetsBindings runs the three registrations on one state.
 */
#include "assets/assets_lua.h"
#include "assets/resource_manager.h"
#include "lua/lua_binding.h"

namespace tessera {

void RegisterResourceManager(lua::LuaState& state) {
  using Flag = std::optional<bool>;  // left out or nil: false
  // LoadAsync is bound only in its event id form; the callback form stays on the C++ side.
  // UnloadAsset accepts any engine object: the dynamic_cast gives null for one that is not an
  // asset, and ResourceManager::UnloadAsset ignores null.
  state.Class<ResourceManager>("ResourceManager")
      .Static("GetPersistentDataPath", [] { return ResourceManager::GetPersistentDataPath(); })
      .Static("IsExist", [](std::string path) { return ResourceManager::IsExist(path); })
      .Static("Load", [](std::string path) { return ResourceManager::Load(path); })
      .Static("LoadAsync", [](int32_t eventid, std::string path) { ResourceManager::LoadAsync(eventid, path); })
      .Static("UnloadAtlas", [](Flag unloadall) { ResourceManager::UnloadAtlas(unloadall.value_or(false)); })
      .Static("UnloadUnusedAssetBundle", [] { ResourceManager::UnloadUnusedAssetBundle(); })
      .Static("UnloadUnusedAssets", [] { ResourceManager::UnloadUnusedAssets(); })
      .Static("UnloadAsset",
              [](engine::Object* object) { ResourceManager::UnloadAsset(dynamic_cast<engine::Asset*>(object)); })
      .Static("AddAssetBundleRef", [](std::string path) { ResourceManager::AddAssetBundleRef(path); })
      .Static("DelAssetBundleRef", [](std::string path) { ResourceManager::DelAssetBundleRef(path); })
      .Static("UnloadAssetBundle",
              [](std::string path, Flag unloadAll) { ResourceManager::UnloadAssetBundle(path, unloadAll.value_or(false)); })
      .Static("ResourcesLoad", [](std::string path) { return ResourceManager::ResourcesLoad(path); })
      .Static("LoadStreamingAssetsTexture",
              [](std::string path) { return ResourceManager::LoadStreamingAssetsTexture(path); })
      .StaticProperty("autoUnloadAtlas", [] { return ResourceManager::autoUnloadAtlas(); },
                      [](bool on) { ResourceManager::set_autoUnloadAtlas(on); });
}

// Adding another asset class for scripts means adding its registration call here.
void RegisterAssetsBindings(lua::LuaState& state) {
  RegisterLoadedAssets(state);
  RegisterResourceManager(state);
  RegisterSceneObjectContainer(state);
}

}  // namespace tessera
