#pragma once
// The text of the scripts' `print`: the arguments at stack positions
// first..last converted one by one and joined with four spaces. Strings (and
// numbers, in their Lua string form) are copied unchanged, nil becomes
// "nil", booleans "true"/"false", and any other value its type name, ":",
// "0x" and its address in upper-case hexadecimal ("table:0x55D0C3A2B1F0").

#include <string>

#include "lua/lua_api.h"

namespace tessera::lua {

std::string FormatPrintLine(lua_State* L, int first, int last);

}  // namespace tessera::lua
