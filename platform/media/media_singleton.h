#pragma once
// The `Instance` of a media service component made on first access: one
// component on a persistent scene object named Derived::kName. Null
// without an engine; reads as null again once its object is destroyed.

#include <string>

#include "engine/engine.h"
#include "engine/scene/scene_object.h"

namespace tessera {

template <class Derived>
Derived* MediaInstance(engine::Ref<Derived>& slot) {
  if (Derived* live = slot.get()) return live;
  if (!engine::Engine::TryCurrent()) return nullptr;
  auto* object = engine::SceneObject::Create(std::string(Derived::kName));
  object->DontDestroyOnLoad();
  Derived* made = object->template AddComponent<Derived>();
  slot = made;
  return made;
}

}  // namespace tessera
