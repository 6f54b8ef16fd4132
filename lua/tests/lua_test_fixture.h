#pragma once
// A real Lua state per test; script errors and prints are captured, and the
// stack must be balanced when the test ends.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lua/lua_binding.h"

namespace tessera::lua::testing {

class LuaTest : public ::testing::Test {
 protected:
  LuaTest() {
    state.SetErrorSink([this](std::string_view message, std::string_view traceback) {
      errors.emplace_back(message);
      tracebacks.emplace_back(traceback);
    });
    state.SetPrintSink([this](std::string_view line) { printed.emplace_back(line); });
  }
  void TearDown() override { EXPECT_EQ(lua_gettop(state.L()), 0) << "Lua stack unbalanced"; }

  // Runs `code`, dropping its results.
  void Run(const std::string& code) {
    const int n = state.DoString(code);
    lua_pop(state.L(), n);
  }
  // Runs `code` and returns its error message ("" when it succeeded).
  std::string ErrorOf(const std::string& code) {
    try {
      Run(code);
    } catch (const LuaError& e) {
      return e.what();
    }
    return "";
  }
  // Runs `code` ("return ...") and returns its one result as a string.
  std::string Eval(const std::string& code) {
    const int n = state.DoString(code);
    std::string text = n > 0 && lua_isstring(state.L(), -n) ? lua_tostring(state.L(), -n) : "<none>";
    if (n > 0 && lua_isboolean(state.L(), -n)) text = lua_toboolean(state.L(), -n) ? "true" : "false";
    if (n > 0 && lua_isnil(state.L(), -n)) text = "nil";
    lua_pop(state.L(), n);
    return text;
  }

  LuaState state;
  std::vector<std::string> errors;
  std::vector<std::string> tracebacks;
  std::vector<std::string> printed;
};

}  // namespace tessera::lua::testing
