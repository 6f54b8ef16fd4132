// engine.SceneObject: scene-tree nodes scripts create, find and fill with components.

#include "engine/engine.h"
#include "engine/scene/scene_object.h"
#include "logging/game_debug.h"
#include "lua/class_builder.h"
#include "lua/engine_bindings/engine_bindings.h"

namespace tessera::lua {

// Needs engine.Object to be registered first, because the base's members are copied when the base
// is declared. "active" reads activeSelf, the object's own flag, and writes through SetActive, so
// a script that sets it may still find activeInHierarchy different.
void RegisterSceneObject(LuaState& state) {
  using engine::SceneObject;
  state.Class<SceneObject>("engine.SceneObject")
      .Base<engine::Object>()
      .Constructor([](std::optional<std::string> name) {
        return SceneObject::Create(name.value_or("New Game Object"));
      })
      .Property("transform", [](SceneObject& so) { return &so.transform(); })
      .Property("activeSelf", &SceneObject::activeSelf)
      .Property("activeInHierarchy", &SceneObject::activeInHierarchy)
      .Property("active", &SceneObject::activeSelf, &SceneObject::SetActive)
      .Method("SetActive", &SceneObject::SetActive)
      // The new component's handle has its published script class, if any.
      .Method("AddComponent",
              [](SceneObject& so, std::string_view typeName) {
                engine::Component* added = so.AddComponent(typeName);
                // Warns only when the type name is unknown. A null result for a registered type
                // passes without a message, and the engine is consulted only after a null result.
                if (added == nullptr && !engine::Engine::Current().components().Has(typeName)) {
                  GameDebug::LogWarning("AddComponent: no component is registered as \"" + std::string(typeName) +
                                        "\" (on " + so.name() + ")");
                }
                // Returned in both cases, so the warning doesn't stop the script, which has to
                // check the result itself.
                return added;
              })
      .Method("GetComponent", [](SceneObject& so, std::string_view typeName) { return so.GetComponent(typeName); })
      .Method("FindChild", [](SceneObject& so, std::string_view path) { return so.FindChild(path); })
      .Static("Find", [](std::string_view nameOrPath) { return SceneObject::Find(nameOrPath); });
}

}  // namespace tessera::lua
