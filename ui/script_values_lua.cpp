/*
 * Builds script arguments from a pusher function and the address of the caller's value; the pusher
 * later casts that address back and pushes the value. The address travels untyped, so each pusher
 * must be paired with the exact type it casts to.
 */
#include "ui/script_values.h"

#include "lua/engine_bindings/engine_values_lua.h"

namespace tessera {
namespace {

template <class V>
void PushValue(lua_State* L, const void* context) {
  lua::Marshal<V>::Push(L, *static_cast<const V*>(context));
}

void PushIntList(lua_State* L, const void* context) {
  const auto& values = *static_cast<const std::vector<int32_t>*>(context);
  lua_createtable(L, static_cast<int>(values.size()), 0);
  for (size_t i = 0; i < values.size(); ++i) {
    lua_pushinteger(L, values[i]);
    // Index 0 goes to Lua slot 1; lua_rawseti pops the number, leaving the table on top.
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
}

}  // namespace

lua::ScriptArg IntListArg(const std::vector<int32_t>& values) { return lua::ScriptArg::FromPusher(&PushIntList, &values); }

lua::ScriptArg Vector2Arg(const engine::Vector2& value) {
  return lua::ScriptArg::FromPusher(&PushValue<engine::Vector2>, &value);
}

lua::ScriptArg Vector3Arg(const engine::Vector3& value) {
  return lua::ScriptArg::FromPusher(&PushValue<engine::Vector3>, &value);
}

}  // namespace tessera
