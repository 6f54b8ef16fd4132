// engine.Object: the base of every engine object handed to scripts.

#include "engine/scene/scene_object.h"
#include "lua/class_builder.h"
#include "lua/engine_bindings/engine_bindings.h"

namespace tessera::lua {

void RegisterObject(LuaState& state) {
  using engine::Object;
  state.Class<Object>("engine.Object")
      .Property("name", [](const Object& o) { return o.name(); }, [](Object& o, std::string name) {
        o.set_name(std::move(name));
      })
      .Method("GetInstanceID", &Object::InstanceId)
      // Callable as engine.Object.Destroy(obj) and as obj:Destroy(); a
      // destroyed or nil object is left alone.
      .Static("Destroy", [](Object* object) { engine::SceneObject::Destroy(object); })
      // Keeps the object's root (a component's scene object's root) across scene changes.
      .Static("DontDestroyOnLoad", [](Object* object) {
        if (auto* so = dynamic_cast<engine::SceneObject*>(object)) {
          so->DontDestroyOnLoad();
        } else if (auto* c = dynamic_cast<engine::Component*>(object); c && c->sceneObject()) {
          c->sceneObject()->DontDestroyOnLoad();
        }
      });
}

}  // namespace tessera::lua
