// The Utils functions that look at and tune the running game itself: the
// per-frame collector budget, the census of native handles.

#include "boot/utils/utils_lua.h"

#include "boot/lua_host/collector_budget.h"
#include "boot/utils/leak_census.h"
#include "lua/lua_state.h"

namespace tessera {
namespace {

// Utils.SetGCBudget(milliseconds): 0 leaves collection to Lua's collector.
int SetGCBudget(lua_State* L) {
  if (lua_gettop(L) != 1 || !lua_isnumber(L, 1) || lua_tonumber(L, 1) < 0) {
    return luaL_error(L, "invalid arguments to method: Utils.SetGCBudget");
  }
  CollectorBudget::SetBudget(lua_tonumber(L, 1) / 1000.0);
  return 0;
}

int GetGCBudget(lua_State* L) {
  if (lua_gettop(L) != 0) return luaL_error(L, "invalid arguments to method: Utils.GetGCBudget");
  lua_pushnumber(L, CollectorBudget::budget() * 1000.0);
  return 1;
}

int LeakCensusFunction(lua_State* L) {
  if (lua_gettop(L) != 0) return luaL_error(L, "invalid arguments to method: Utils.LeakCensus");
  return PushLeakCensus(L);
}

}  // namespace

void RegisterRuntimeUtils(lua::LuaState& state) {
  lua_State* L = state.L();
  state.PushTable("Utils");
  lua_pushcfunction(L, SetGCBudget);
  lua_setfield(L, -2, "SetGCBudget");
  lua_pushcfunction(L, GetGCBudget);
  lua_setfield(L, -2, "GetGCBudget");
  lua_pushcfunction(L, LeakCensusFunction);
  lua_setfield(L, -2, "LeakCensus");
  lua_pop(L, 1);
}

}  // namespace tessera
