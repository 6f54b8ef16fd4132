#pragma once
// Reading helpers shared by the world bindings.

#include "lua/lua_binding.h"

namespace tessera::world_lua {

// A script function, or none for nil (and anything else).
inline lua::ScriptFunction FunctionOrNone(lua_State* L, int index) {
  return lua_isfunction(L, index) ? lua::ScriptFunction::FromStack(L, index) : lua::ScriptFunction{};
}

// Pushes {x1, y1, x2, y2, ...} of `points`.
template <class Points>
lua::Pushed PushFlatXY(lua_State* L, const Points& points) {
  lua_createtable(L, static_cast<int>(points.size() * 2), 0);
  int key = 1;
  for (const auto& p : points) {
    lua_pushnumber(L, p.x);
    lua_rawseti(L, -2, key++);
    lua_pushnumber(L, p.y);
    lua_rawseti(L, -2, key++);
  }
  return {1};
}

}  // namespace tessera::world_lua
