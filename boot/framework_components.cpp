#include "boot/framework_components.h"

#include "boot/lua_host/lua_main.h"
#include "engine/scene/component_registry.h"

namespace tessera {

void RegisterFrameworkComponents(engine::ComponentRegistry& registry) {
  registry.Register<LuaMain>("LuaMain");
}

}  // namespace tessera
