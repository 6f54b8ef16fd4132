/*
 * Builds one line of text from a range of Lua stack positions, switching on each value's raw type.
 * No metamethod runs, so a table with __tostring still prints as its type and address.
 */
#include "lua/print_format.h"

#include <cctype>
#include <charconv>
#include <cstdint>

namespace tessera::lua {

std::string FormatPrintLine(lua_State* L, int first, int last) {
  std::string line;
  for (int i = first; i <= last; ++i) {
    if (i > first) line += "    ";
    switch (lua_type(L, i)) {
      case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(L, i, &length);
        line.append(text, length);
        break;
      }
      case LUA_TNUMBER: {
        // Converted on a copy so the argument itself keeps its type.
        lua_pushvalue(L, i);
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        line.append(text, length);
        lua_pop(L, 1);
        break;
      }
      case LUA_TNIL:
      case LUA_TNONE: line += "nil"; break;
      case LUA_TBOOLEAN: line += lua_toboolean(L, i) ? "true" : "false"; break;
      default: {
        // Two hex digits per byte fit the largest address exactly: 16 characters for 8 bytes.
        // to_chars writes no terminator, so end marks where the digits stop.
        char hex[2 * sizeof(uintptr_t)];
        auto end = std::to_chars(hex, hex + sizeof(hex), reinterpret_cast<uintptr_t>(lua_topointer(L, i)), 16).ptr;
        // to_chars writes lower-case digits: 55d0 becomes 55D0.
        for (char* c = hex; c != end; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        line += luaL_typename(L, i);
        line += ":0x";
        line.append(hex, end);
        break;
      }
    }
  }
  return line;
}

}  // namespace tessera::lua
