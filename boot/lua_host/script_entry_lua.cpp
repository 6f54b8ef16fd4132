/*
 * Runs the `main` chunk and lifts its three entry functions off the Lua stack, leaving the stack
 * height as it was.
 */
#include "boot/lua_host/script_entry.h"

#include <string>

#include "lua/lua_state.h"

namespace tessera {

ScriptEntry RunMainChunk(lua::LuaState& state) {
  lua_State* L = state.L();
  int top = lua_gettop(L);
  int results = state.RunChunk("main");
  // Results start just above the old top: with top 2, the first one is at index 3.
  if (results < 1 || !lua_istable(L, top + 1)) {
    std::string got = results < 1 ? "nothing" : luaL_typename(L, top + 1);
    // Drops the results before throwing, so a failed start leaves nothing behind.
    lua_settop(L, top);
    throw lua::LuaError("main must return a table (it returned " + got + ")");
  }
  ScriptEntry entry;
  auto take = [&](const char* name) {
    lua_getfield(L, top + 1, name);
    lua::ScriptFunction fn = lua::ScriptFunction::FromStack(L, -1);  // empty unless a function
    lua_pop(L, 1);
    return fn;
  };
  entry.start = take("start");
  entry.update = take("update");
  entry.lateupdate = take("lateupdate");
  lua_settop(L, top);
  return entry;
}

}  // namespace tessera
