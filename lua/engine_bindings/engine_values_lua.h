#pragma once
// Engine value types as script values: Vector2, Vector3 and Color are plain
// Lua tables {x, y[, z]} / {r, g, b, a} with the metatables engine.Vector2,
// engine.Vector3 and engine.Color (New, fields, arithmetic, a few helpers).
// Reading accepts any table with those number fields; a missing field reads
// as 0 (alpha as 1).

#include "engine/math/vector.h"
#include "lua/marshal.h"

namespace tessera::lua {

template <>
struct Marshal<engine::Vector2> {
  static bool Get(lua_State* L, int index, engine::Vector2& out);
  static void Push(lua_State* L, const engine::Vector2& value);
};

template <>
struct Marshal<engine::Vector3> {
  static bool Get(lua_State* L, int index, engine::Vector3& out);
  static void Push(lua_State* L, const engine::Vector3& value);
};

template <>
struct Marshal<engine::Color> {
  static bool Get(lua_State* L, int index, engine::Color& out);
  static void Push(lua_State* L, const engine::Color& value);
};

}  // namespace tessera::lua
