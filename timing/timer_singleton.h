#pragma once
// The `Instance` of a timer service: a component on a scene object named
// after the service, kept across scene changes. Derived names the object
// (`kName`) and says whether Instance first adopts a component already in
// the scene (`kAdoptsExisting`), in which case Derived::CanCreate() may
// refuse to make one.
//
// The instance reads as null once its component is destroyed, so every
// engine (every test) starts without one.

#include <string>
#include <vector>

#include "logging/game_debug.h"
#include "engine/engine.h"
#include "engine/scene/scene_object.h"
#include "timing/timer_service.h"

namespace tessera {

template <class Derived>
class TimerSingleton : public TimerService {
 public:
  // The service, made on first use; null without an engine (or when
  // Derived refuses to make one).
  static Derived* Instance() {
    if (Derived* live = _instance.get()) return live;
    return Make();
  }

  // Makes the service. A second creation logs "<Name>.Instance already
  // exist" as an error and returns the existing one.
  static Derived* CreateInstance() {
    if (Derived* live = _instance.get()) {
      GameDebug::LogError(std::string(Derived::kName) + ".Instance already exist");
      return live;
    }
    return Make();
  }

 protected:
  using TimerService::TimerService;

  // The instance already reads as null once destroyed; this drops the
  // stale reference itself.
  void OnDestroy() override {
    if (!_instance) _instance.reset();
  }

  static inline engine::Ref<Derived> _instance;

 private:
  static Derived* Make() {
    engine::Engine* engine = engine::Engine::TryCurrent();
    if (!engine) return nullptr;
    if constexpr (Derived::kAdoptsExisting) {
      if (!Derived::CanCreate()) return nullptr;
      if (Derived* adopted = AdoptFromScene(*engine)) return adopted;
    }
    auto* object = engine::SceneObject::Create(std::string(Derived::kName));
    object->DontDestroyOnLoad();
    Derived* made = object->template AddComponent<Derived>();
    _instance = made;
    return made;
  }

  // Keeps the first service component found in the scene and destroys the others.
  static Derived* AdoptFromScene(engine::Engine& engine) {
    std::vector<Derived*> found;
    for (const auto& root : engine.roots()) Collect(*root, found);
    if (found.empty()) return nullptr;
    for (size_t i = 1; i < found.size(); ++i) engine::SceneObject::Destroy(found[i]);
    found.front()->sceneObject()->DontDestroyOnLoad();
    _instance = found.front();
    return found.front();
  }

  static void Collect(const engine::SceneObject& object, std::vector<Derived*>& found) {
    if (object.IsDestroyed()) return;
    for (Derived* c : object.template GetComponents<Derived>()) found.push_back(c);
    for (const auto& child : object.children()) Collect(*child, found);
  }
};

}  // namespace tessera
