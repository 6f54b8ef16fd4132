/*
 * Binds the clock readers to Lua: each reader is a template argument, so it gets its own plain C
 * function that needs no upvalue.
 */
#include "timing/script_clock_lua.h"

#include <cstdint>

#include "lua/lua_binding.h"
#include "timing/script_clock.h"

namespace tessera {
namespace {

template <int64_t (*Read)()>
int PushClock(lua_State* L) {
  lua_pushnumber(L, static_cast<lua_Number>(Read()));
  return 1;
}

struct ClockFunction {
  const char* name;
  lua_CFunction fn;
};

constexpr ClockFunction CLOCK_FUNCTIONS[] = {
    {"GetTickS", PushClock<&ScriptClock::GetTickS>},
    {"GetTickMS", PushClock<&ScriptClock::GetTickMS>},
    {"GetTicks", PushClock<&ScriptClock::GetTicks>},
};

}  // namespace

void RegisterScriptClock(lua::LuaState& state) {
  lua_State* L = state.L();
  TESSERA_LUA_STACK_CHECK(L, 0);
  state.PushTable("Timer");
  for (const auto& f : CLOCK_FUNCTIONS) {
    // The function lies on top of the table, hence -2; lua_setfield pops it, so the table is on
    // top again for the next entry.
    lua_pushcfunction(L, f.fn);
    lua_setfield(L, -2, f.name);
  }
  lua_pop(L, 1);
}

}  // namespace tessera
