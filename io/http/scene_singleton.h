#pragma once
// The `Instance` of an HTTP service component: one component on a scene
// object named after the service (Derived::kName), kept across scene
// changes. Instance() is null until CreateInstance() made it, and reads as
// null again once its object is destroyed (every engine, every test,
// starts without one).

#include <string>

#include "logging/game_debug.h"
#include "engine/engine.h"
#include "engine/scene/scene_object.h"

namespace tessera {

template <class Derived>
class SceneSingleton {
 public:
  static Derived* Instance() { return _instance.get(); }

  // Makes the service; a second creation logs "<Name>.Instance already
  // exist" as an error and returns the existing one. Null without an engine.
  static Derived* CreateInstance() {
    if (Derived* live = _instance.get()) {
      GameDebug::LogError(std::string(Derived::kName) + ".Instance already exist");
      return live;
    }
    if (!engine::Engine::TryCurrent()) return nullptr;
    auto* object = engine::SceneObject::Create(std::string(Derived::kName));
    object->DontDestroyOnLoad();
    Derived* made = object->template AddComponent<Derived>();
    _instance = made;
    return made;
  }

 private:
  static inline engine::Ref<Derived> _instance;
};

}  // namespace tessera
