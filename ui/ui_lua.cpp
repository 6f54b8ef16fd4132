#include "ui/ui_lua.h"

#include "lua/lua_state.h"
#include "ui/native_edit_dialog.h"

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
  // The scripts' text fields take native typing from here on (Android), and
  // the keyboard messages reach the scripts' callbacks.
  NativeEditDialog::Install();
}

}  // namespace tessera
