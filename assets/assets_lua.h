#pragma once
// Publishes asset loading to scripts. Call after the engine bindings
// (lua/engine_bindings), whose classes these build on.
//
//   ResourceManager       GetPersistentDataPath(), IsExist(path), Load(path)
//                         (the object or nil), LoadAsync(eventid, path) (the
//                         scripts' global event function gets (eventid, path,
//                         object or nil)), UnloadAtlas([unloadall]),
//                         UnloadUnusedAssetBundle(), UnloadUnusedAssets(),
//                         UnloadAsset(object), AddAssetBundleRef(path),
//                         DelAssetBundleRef(path), UnloadAssetBundle(path
//                         [, unloadAll]), ResourcesLoad(path),
//                         LoadStreamingAssetsTexture(path);
//                         autoUnloadAtlas (read and write)
//   SceneObjectContainer  Get(id) (the scene object or nil), GetAll() (a
//                         table id -> scene object)
//   engine.TextAsset      text, bytes (Lua strings), the loaded text assets
//   engine.SceneTemplate  Instantiate([parent]) -> the new root object
//
// A missing optional flag counts as false. A path whose group is unknown
// raises a Lua error with the parser's message.

namespace tessera {
namespace lua {
class LuaState;
}

void RegisterAssetsBindings(lua::LuaState& state);

void RegisterResourceManager(lua::LuaState& state);
void RegisterSceneObjectContainer(lua::LuaState& state);
// The asset kinds scripts read directly (text assets, scene templates).
void RegisterLoadedAssets(lua::LuaState& state);

}  // namespace tessera
