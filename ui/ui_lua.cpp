#include "ui/ui_lua.h"

#include "lua/lua_state.h"

namespace tessera {

void RegisterUiBindings(lua::LuaState& state) {
  RegisterGameEventHandler(state);
  RegisterUIEventHandler(state);
  RegisterUtilsExtra(state);
}

}  // namespace tessera
