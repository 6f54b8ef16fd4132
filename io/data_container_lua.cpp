/*
 * Exposes DataContainer to Lua under its Component base. The object reference goes through
 * accessors that turn the Ref into a raw pointer and back.
 */
#include "io/data_container.h"
#include "io/io_lua.h"
#include "lua/lua_binding.h"

namespace tessera {

void RegisterDataContainer(lua::LuaState& state) {
  state.Class<DataContainer>("DataContainer")
      .Base<engine::Component>()
      .Field("floatValue", &DataContainer::floatValue)
      .Property(
          "sceneObjectValue", [](const DataContainer& d) { return d.sceneObjectValue.get(); },
          [](DataContainer& d, engine::SceneObject* value) { d.sceneObjectValue = value; });
}

}  // namespace tessera
