#pragma once
// The C API of the embedded Lua 5.1 VM: LuaJIT 2.1 by default, or PUC Lua
// 5.1 built as C++ (TESSERA_LUA=PUC). Only binding code includes this header;
// framework classes hold scripts through lua/script_function.h.

#include <lua.hpp>

extern "C" {
// Built into LuaJIT; Lua BitOp on PUC Lua.
int luaopen_bit(lua_State* L);
// lua-cjson.
int luaopen_cjson(lua_State* L);
}
