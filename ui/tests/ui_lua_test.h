#pragma once
// Fixture for the interface's script-level tests: a fresh engine, a real
// Lua state with the engine and interface bindings, and a global event
// function that journals every call as "arg1,arg2,..." in the script table
// `events` (vectors as (x,y[,z]), objects by name). Errors reported by the
// binding layer are kept; the Lua stack must be balanced at the end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "io/tests/io_test_support.h"
#include "lua/engine_bindings/engine_bindings.h"
#include "lua/lua_binding.h"
#include "ui/ui_lua.h"

namespace tessera::testing {

inline constexpr const char* kJournal = R"lua(
  events = {}
  function fmt(v)
    if type(v) == "table" and v.x then
      if v.z then return string.format("(%g,%g,%g)", v.x, v.y, v.z) end
      return string.format("(%g,%g)", v.x, v.y)
    end
    if type(v) == "userdata" then return v.name end
    return tostring(v)
  end
  function journal(...)
    local parts = {}
    for i = 1, select('#', ...) do parts[i] = fmt((select(i, ...))) end
    return table.concat(parts, ",")
  end
  Utils.SetGlobalEventHanlder(function(...) events[#events + 1] = journal(...) end)
)lua";

class UiLuaTest : public ::testing::Test {
 protected:
  UiLuaTest() {
    state.SetErrorSink([this](std::string_view message, std::string_view) { errors.emplace_back(message); });
    lua::RegisterEngineBindings(state);
    RegisterUiBindings(state);
    Run(kJournal);
  }
  void TearDown() override { EXPECT_EQ(lua_gettop(state.L()), 0) << "Lua stack unbalanced"; }

  void Run(const std::string& code) { lua_pop(state.L(), state.DoString(code)); }
  // The one result of `code` ("return ...") as text.
  std::string Eval(const std::string& code) {
    Run("__result = journal((function() " + code + " end)())");
    lua_getglobal(state.L(), "__result");
    std::string text = lua_tostring(state.L(), -1);
    lua_pop(state.L(), 1);
    return text;
  }
  std::string ErrorOf(const std::string& code) {
    try {
      Run(code);
    } catch (const lua::LuaError& e) {
      return e.what();
    }
    return "";
  }
  // The journal of global events since the last call, then cleared.
  std::vector<std::string> Events() {
    std::vector<std::string> out;
    lua_State* L = state.L();
    lua_getglobal(L, "events");
    for (int i = 1; i <= static_cast<int>(lua_objlen(L, -1)); ++i) {
      lua_rawgeti(L, -1, i);
      out.emplace_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    Run("events = {}");
    return out;
  }
  template <class T>
  void SetGlobal(const char* name, T* object) {
    lua::Push(state.L(), object);
    lua_setglobal(state.L(), name);
  }
  void Step(float dt = 0.016f) { engine.Step(dt); }

  LogRecorder log;
  engine::Engine engine;
  lua::LuaState state;
  std::vector<std::string> errors;
};

using Journal = std::vector<std::string>;

}  // namespace tessera::testing
