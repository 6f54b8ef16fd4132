// The interface's functions of the scripts' `Utils` table, added to the
// table the boot layer registers (either may come first).

#include <string>

#include "assets/global_event_hanlder.h"
#include "lua/lua_binding.h"
#include "ui/global_event_query.h"
#include "ui/ui_lua.h"

namespace tessera {
namespace {

[[noreturn]] void ArgError(lua_State* L, const char* name) {
  lua::Raise(L, std::string("invalid arguments to method: Utils.") + name);
}

// Utils.SetGlobalEventHanlder(fn): releases the previous global event
// function and installs fn.
int SetGlobalEventHanlder(lua_State* L) {
  if (lua_gettop(L) != 1 || !lua_isfunction(L, 1)) ArgError(L, "SetGlobalEventHanlder");
  GlobalEventHanlder::SetCallback(lua::ScriptFunction::FromStack(L, 1));
  GlobalEventQuery::Set(lua::ScriptFunction::FromStack(L, 1));
  return 0;
}

constexpr luaL_Reg kFunctions[] = {
    {"SetGlobalEventHanlder", SetGlobalEventHanlder},
};

}  // namespace

void RegisterUtilsExtra(lua::LuaState& state) {
  lua_State* L = state.L();
  TESSERA_LUA_STACK_CHECK(L, 0);
  state.PushTable("Utils");
  for (const luaL_Reg& reg : kFunctions) {
    lua_pushcfunction(L, reg.func);
    lua_setfield(L, -2, reg.name);
  }
  lua_pop(L, 1);
}

}  // namespace tessera
