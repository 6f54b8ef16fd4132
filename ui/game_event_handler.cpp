/*
 * Forwards interface clicks and application pause and focus changes to script callbacks that are
 * set. CreateInstance puts the component on an object that survives scene loads. The click
 * listener is added on enable and removed on disable, and its nonzero id marks it as registered.
 */
#include "ui/game_event_handler.h"

#include "engine/engine.h"
#include "engine/ui/ui_camera.h"
#include "logging/game_debug.h"

namespace tessera {
namespace {

engine::Ref<GameEventHandler> gInstance;

}  // namespace

GameEventHandler* GameEventHandler::Instance() { return gInstance.get(); }

void GameEventHandler::CreateInstance() {
  if (gInstance) {
    GameDebug::LogError("GameEventHandler.Instance already exist");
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

void GameEventHandler::OnEnable() {
  if (clickListener_) return;
  // The reference is resolved at each click, so a click arriving after the component is gone does
  // nothing.
  clickListener_ = engine::UICamera::AddClickListener([self = engine::Ref<GameEventHandler>(this)](engine::SceneObject* o) {
    if (GameEventHandler* h = self.get()) h->OnGlobalClick(o);
  });
}

void GameEventHandler::OnDisable() {
  if (clickListener_) engine::UICamera::RemoveClickListener(clickListener_);
  // Zero lets the next OnEnable register again and makes the repeated call from OnDestroy
  // harmless.
  clickListener_ = 0;
}

void GameEventHandler::OnApplicationPause(bool paused) {
  if (luaApplicationPause) luaApplicationPause.Call(paused);
}

void GameEventHandler::OnApplicationFocus(bool focused) {
  if (luaApplicationFocus) luaApplicationFocus.Call(focused);
}

void GameEventHandler::OnDestroy() {
  OnDisable();
  luaOnClick.Dispose();
  // Another live instance is left alone; a reference that already reads as null is reset too.
  if (gInstance.get() == this || !gInstance) gInstance.reset();
}

}  // namespace tessera
