#pragma once
// Raising Lua errors from bound C++ code.
//
// CatchExcept runs `body` (which returns the number of values it pushed);
// a std::exception thrown inside becomes a Lua error carrying its message.
// The error is raised after the catch block has ended, so the exception
// object and every local of `body` are gone before Lua unwinds. Lua errors
// raised inside `body` (argument errors, nested lua_error) pass through
// untouched: on LuaJIT they are foreign exceptions, on PUC Lua's C++ build
// they are thrown as a pointer type; neither matches std::exception.
// Bound functions should therefore only throw std::exception types.

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "lua/lua_api.h"

namespace tessera::lua {

// Raises a Lua error whose message is exactly `message` (no position prefix).
[[noreturn]] inline void Raise(lua_State* L, std::string_view message) {
  lua_pushlstring(L, message.data(), message.size());
  lua_error(L);
  std::terminate();  // lua_error does not return
}

template <class Body>
int CatchExcept(lua_State* L, Body&& body) {
  {
    std::string message;
    try {
      return std::forward<Body>(body)();
    } catch (const std::exception& e) {
      message = e.what();
    }
    lua_pushlstring(L, message.data(), message.size());
  }
  return lua_error(L);
}

}  // namespace tessera::lua
