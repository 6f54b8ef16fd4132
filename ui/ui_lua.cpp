#include "ui/ui_lua.h"

#include "lua/lua_state.h"

namespace tessera {

void RegisterUiBindings(lua::LuaState& state) {
  RegisterToolkitClasses(state);
  RegisterGameEventHandler(state);
  RegisterUIEventHandler(state);
  RegisterHud(state);
  RegisterInputBindings(state);
  RegisterRichText(state);
  RegisterScreenResizeManager(state);
  RegisterUtilsExtra(state);
}

}  // namespace tessera
