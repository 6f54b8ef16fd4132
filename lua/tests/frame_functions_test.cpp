// The host's frame functions, kept at the bottom of the state's stack.

#include "lua/frame_functions.h"

#include <gtest/gtest.h>

#include "lua/lua_error.h"
#include "lua/tests/lua_test_fixture.h"

namespace tessera::lua::testing {
namespace {

class FrameFunctionsTest : public LuaTest {
 protected:
  ScriptFunction Global(const char* name) {
    lua_getglobal(state.L(), name);
    ScriptFunction fn = ScriptFunction::FromStack(state.L(), -1);
    lua_pop(state.L(), 1);
    return fn;
  }
};

// Calls pass their number, other work on the state in between (calls,
// chunks, callbacks) neither sees nor moves the pinned functions, an error
// arrives with its traceback and the next call works, an empty function is
// skipped, and the stack is empty again once they are released.
TEST_F(FrameFunctionsTest, CallsKeepWorkingAroundOtherUseOfTheState) {
  Run(R"(
    total = 0
    function update(dt) total = total + dt end
    function late(dt) if dt < 0 then error('negative ' .. dt) end total = total * 2 end
  )");
  ScriptFunction update = Global("update"), late = Global("late"), missing = Global("nothing");
  {
    FrameFunctions frame(state, {&update, &late, &missing});
    EXPECT_TRUE(frame.has(0));
    EXPECT_FALSE(frame.has(2));
    frame.CallOrThrow(0, 1.5);
    Run("local t = {} for i = 1, 100 do t[i] = i end total = total + #t - 100");
    EXPECT_TRUE(update.Call(0.5));
    frame.CallOrThrow(1, 1);
    frame.CallOrThrow(2, 1);
    EXPECT_EQ(Eval("return total"), "4");
    try {
      frame.CallOrThrow(1, -1);
      ADD_FAILURE() << "no error";
    } catch (const LuaError& e) {
      EXPECT_NE(std::string(e.what()).find("negative -1"), std::string::npos) << e.what();
      EXPECT_NE(e.traceback().find("stack traceback"), std::string::npos) << e.traceback();
    }
    frame.CallOrThrow(0, 2);
    EXPECT_EQ(Eval("return total"), "6");
    EXPECT_EQ(lua_gettop(state.L()), 4);
  }
  EXPECT_EQ(lua_gettop(state.L()), 0);
}

}  // namespace
}  // namespace tessera::lua::testing
