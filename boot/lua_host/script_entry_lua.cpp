/*
 * Turns the table `main` returns into a ScriptEntry, after a first run or after a reload. Both
 * functions note the stack top on entry and cut back to it on the way out, so the caller's stack
 * keeps its height.
 */
#include "boot/lua_host/script_entry.h"

#include <string>

#include "lua/lua_state.h"

namespace tessera {
namespace {

ScriptEntry EntryOf(lua_State* L, int table) {
  ScriptEntry entry;
  auto take = [&](const char* name) {
    lua_getfield(L, table, name);
    lua::ScriptFunction fn = lua::ScriptFunction::FromStack(L, -1);  // empty unless a function
    lua_pop(L, 1);
    return fn;
  };
  entry.start = take("start");
  entry.update = take("update");
  entry.lateupdate = take("lateupdate");
  return entry;
}

}  // namespace

ScriptEntry RunMainChunk(lua::LuaState& state) {
  lua_State* L = state.L();
  int top = lua_gettop(L);
  int results = state.RunChunk("main");
  // The first result sits just above the old top; further results are ignored.
  if (results < 1 || !lua_istable(L, top + 1)) {
    // The type name is read before the stack is cut back, because the slot is gone afterwards.
    std::string got = results < 1 ? "nothing" : luaL_typename(L, top + 1);
    lua_settop(L, top);
    throw lua::LuaError("main must return a table (it returned " + got + ")");
  }
  ScriptEntry entry = EntryOf(L, top + 1);
  lua_settop(L, top);
  return entry;
}

std::optional<ScriptEntry> ReloadedMainEntry(lua::LuaState& state) {
  lua_State* L = state.L();
  const int top = lua_gettop(L);
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "loaded");
  lua_getfield(L, -1, "main");
  std::optional<ScriptEntry> entry;
  if (lua_istable(L, -1)) entry = EntryOf(L, lua_gettop(L));
  lua_settop(L, top);
  return entry;
}

}  // namespace tessera
