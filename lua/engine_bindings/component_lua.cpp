// engine.Component: the base of every component published to scripts.

#include "engine/scene/scene_object.h"
#include "lua/class_builder.h"
#include "lua/engine_bindings/engine_bindings.h"

namespace tessera::lua {

void RegisterComponent(LuaState& state) {
  using engine::Component;
  // Both the transform getter and GetComponent test sceneObject() before going on, so a component
  // without a scene object yields a null pointer and never reaches transform() or the lookup.
  state.Class<Component>("engine.Component")
      .Base<engine::Object>()
      .Property("sceneObject", &Component::sceneObject)
      .Property("transform", [](Component& c) { return c.sceneObject() ? &c.transform() : nullptr; })
      .Property("enabled", &Component::enabled, &Component::set_enabled)
      .Property("isActiveAndEnabled", &Component::isActiveAndEnabled)
      .Property("typeName", [](const Component& c) { return c.typeName(); })
      .Method("GetComponent", [](Component& c, std::string_view typeName) -> Component* {
        // The search runs on the owning scene object, so it can find a sibling component.
        return c.sceneObject() ? c.sceneObject()->GetComponent(typeName) : nullptr;
      });
}

}  // namespace tessera::lua
