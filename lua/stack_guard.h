#pragma once
// StackGuard: checks, in debug builds, that a block leaves the Lua stack
// `delta` values higher than it found it. Put it in binding code that pushes
// and pops by hand:
//
//   TESSERA_LUA_STACK_CHECK(L, 1);   // this function leaves one value
//
// A Lua error unwinding through the block is not a failure. On PUC Lua's
// C++ build that is detected; on LuaJIT a raising path must call Disarm()
// before raising, so keep guards to code that does not raise.

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "lua/lua_api.h"

namespace tessera::lua {

class StackGuard {
 public:
#ifndef NDEBUG
  StackGuard(lua_State* L, int delta, const char* file, int line)
      : L_(L), expected_(lua_gettop(L) + delta), file_(file), line_(line), exceptions_(std::uncaught_exceptions()) {}
  ~StackGuard() {
    if (!armed_ || std::uncaught_exceptions() > exceptions_) return;
    const int top = lua_gettop(L_);
    if (top != expected_) {
      std::fprintf(stderr, "%s:%d: Lua stack unbalanced: top %d, expected %d\n", file_, line_, top, expected_);
      std::abort();
    }
  }
  void Disarm() { armed_ = false; }
#else
  StackGuard(lua_State*, int, const char*, int) {}
  void Disarm() {}
#endif
  StackGuard(const StackGuard&) = delete;
  StackGuard& operator=(const StackGuard&) = delete;

 private:
#ifndef NDEBUG
  lua_State* L_;
  int expected_;
  const char* file_;
  int line_;
  int exceptions_;
  bool armed_ = true;
#endif
};

}  // namespace tessera::lua

#define TESSERA_LUA_CONCAT_INNER(a, b) a##b
#define TESSERA_LUA_CONCAT(a, b) TESSERA_LUA_CONCAT_INNER(a, b)
#define TESSERA_LUA_STACK_CHECK(L, delta) \
  ::tessera::lua::StackGuard TESSERA_LUA_CONCAT(tesseraStackGuard, __LINE__)((L), (delta), __FILE__, __LINE__)
