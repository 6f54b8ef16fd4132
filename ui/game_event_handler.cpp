#include "ui/game_event_handler.h"

#include "engine/engine.h"
#include "engine/log/engine_log.h"

namespace tessera {
namespace {

engine::Ref<GameEventHandler> gInstance;

}  // namespace

GameEventHandler* GameEventHandler::Instance() { return gInstance.get(); }

void GameEventHandler::CreateInstance() {
  if (gInstance) {
    engine::EngineLog::LogError("GameEventHandler.Instance already exist");
    return;
  }
  auto* object = engine::SceneObject::Create(OBJECT_NAME);
  object->DontDestroyOnLoad();
  gInstance = object->AddComponent<GameEventHandler>();
}

void GameEventHandler::OnGlobalClick(engine::SceneObject* clicked) {
  if (!isActiveAndEnabled() || !luaOnClick) return;
  luaOnClick.Call(clicked);
}

void GameEventHandler::OnApplicationPause(bool paused) {
  if (luaApplicationPause) luaApplicationPause.Call(paused);
}

void GameEventHandler::OnApplicationFocus(bool focused) {
  if (luaApplicationFocus) luaApplicationFocus.Call(focused);
}

void GameEventHandler::OnDestroy() {
  luaOnClick.Dispose();
  if (gInstance.get() == this || !gInstance) gInstance.reset();
}

}  // namespace tessera
