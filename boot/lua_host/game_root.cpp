/*
 * Builds the game's root object, from the template or empty, and adds the script host to it. The
 * result carries both the host and an error text; a host that failed to start may still be set, so
 * success is judged by the error.
 */
#include "boot/lua_host/game_root.h"

#include "assets/asset_manager.h"
#include "boot/lua_host/lua_main.h"
#include "engine/bundle/scene_template.h"
#include "engine/scene/scene_object.h"
#include "logging/game_debug.h"

namespace tessera {

GameRootStart StartGameRoot(bool fromTemplate) {
  constexpr std::string_view kTemplate = "UI/GameRoot";
  constexpr std::string_view kName = "GameRoot";
  std::string path = std::string(kTemplate) + std::string(engine::SCENE_TEMPLATE_EXTENSION);
  engine::SceneObject* root = nullptr;
  // Null also when there is no asset manager, which leads to the empty root below.
  auto* assets = fromTemplate ? AssetManager::Instance() : nullptr;
  if (assets) {
    if (auto view = assets->LoadAsset<engine::SceneTemplate>(path)) root = view->Instantiate();
    assets->UnloadAssetBundle(path, false);
  }
  if (!root && fromTemplate) {
    // Without the game's interface root the scripts still start, on an empty root.
    GameDebug::LogError("the interface root " + path + " cannot be loaded; GameRoot starts empty");
  }
  if (!root) root = engine::SceneObject::Create(std::string(kName));
  // Gives an instantiated template the same name as an empty root.
  root->set_name(std::string(kName));
  root->DontDestroyOnLoad();
  GameRootStart start;
  start.host = dynamic_cast<LuaMain*>(root->AddComponent("LuaMain"));
  if (!start.host) {
    start.error = "LuaMain is not registered";
  } else if (!start.host->startError().empty()) {
    start.error = start.host->startError();
  }
  return start;
}

}  // namespace tessera
