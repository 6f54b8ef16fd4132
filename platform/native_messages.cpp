/*
 * Carries a named message from any thread to a component on a scene object. Send queues it on the
 * engine's main thread, and Deliver later finds the object and offers the message to its receivers
 * in turn.
 */
#include "platform/native_messages.h"

#include "engine/engine.h"
#include "logging/game_debug.h"

namespace tessera {

void NativeMessages::Send(std::string objectName, std::string method, std::string argument) {
  auto* engine = engine::Engine::TryCurrent();
  if (!engine) return;
  // The job owns its three strings, since it runs after Send has returned.
  engine->mainThread().Post([objectName = std::move(objectName), method = std::move(method),
                             argument = std::move(argument)] { Deliver(objectName, method, argument); });
}

bool NativeMessages::Deliver(std::string_view objectName, std::string_view method, std::string_view argument) {
  engine::SceneObject* target = engine::SceneObject::Find(objectName);
  if (!target) {
    GameDebug::LogWarning("SendMessage: object " + std::string(objectName) + " not found!");
    return false;
  }
  const auto components = target->components();  // a receiver may add components
  for (const auto& component : components) {
    auto* receiver = dynamic_cast<NativeMessageReceiver*>(component.get());
    // The list is a copy, so a component destroyed by an earlier receiver can still be in it and
    // is skipped. The first receiver to accept ends the search.
    if (receiver && !component->IsDestroyed() && receiver->OnNativeMessage(method, argument)) return true;
  }
  GameDebug::LogWarning("SendMessage " + std::string(method) + " has no receiver on " +
                                std::string(objectName) + "!");
  return false;
}

}  // namespace tessera
