#include "assets/assets_lua.h"
#include "assets/scene_object_container.h"
#include "lua/lua_binding.h"

namespace tessera {

void RegisterSceneObjectContainer(lua::LuaState& state) {
  state.Class<SceneObjectContainer>("SceneObjectContainer")
      .Base<engine::Component>()
      .Method("Get", [](SceneObjectContainer& c, int32_t id) { return c.Get(id); })
      // A table from each entry's id to its scene object. Of entries sharing
      // an id the first one counts, as for Get.
      .Method("GetAll", [](SceneObjectContainer& c, lua_State* L) {
        lua_createtable(L, 0, int(c.objectArray.size()));
        for (const auto& entry : c.objectArray) {
          lua_pushinteger(L, entry.id);
          lua_rawget(L, -2);
          const bool taken = !lua_isnil(L, -1);
          lua_pop(L, 1);
          if (taken) continue;
          lua_pushinteger(L, entry.id);
          lua::Push(L, entry.gameObject.get());
          lua_rawset(L, -3);
        }
        return lua::Pushed{1};
      });
}

}  // namespace tessera
