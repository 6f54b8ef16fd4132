/*
 * Registers the clock table in the fixture's Lua state and checks it by running scripts, with
 * readings taken on the C++ side before and after as bounds.
 */
#include "timing/script_clock_lua.h"

#include <gtest/gtest.h>

#include "lua/tests/lua_test_fixture.h"
#include "timing/script_clock.h"

namespace tessera {
namespace {

class ScriptClockLuaTest : public lua::testing::LuaTest {
 protected:
  ScriptClockLuaTest() { RegisterScriptClock(state); }
};

TEST_F(ScriptClockLuaTest, TimerTableReturnsLocalTimeAsNumbers) {
  // Cast to double as the binding does, so both sides round alike and the comparison holds despite
  // the lost low bits.
  const double before = static_cast<double>(ScriptClock::GetTicks());
  // Seconds are read before milliseconds, so ms / 1000 may already be one second ahead.
  Run(R"(
    local s, ms, ticks = Timer.GetTickS(), Timer.GetTickMS(), Timer.GetTicks()
    assert(type(s) == "number" and type(ms) == "number" and type(ticks) == "number")
    assert(s == math.floor(s) and ms == math.floor(ms))
    local msInSeconds = math.floor(ms / 1000)
    assert(msInSeconds >= s and msInSeconds <= s + 1, "GetTickMS/1000 " .. msInSeconds .. " vs GetTickS " .. s)
    assert(ticks > 6e17 and ticks < 7e17)
    lastTicks = ticks
  )");
  const double after = static_cast<double>(ScriptClock::GetTicks());
  EXPECT_EQ(Eval("return lastTicks >= " + std::to_string(before) + " and lastTicks <= " + std::to_string(after)),
            "true");
  // Arguments are ignored; re-registering keeps one table.
  RegisterScriptClock(state);
  EXPECT_EQ(Eval("return type(Timer.GetTickS(1, 2))"), "number");
}

}  // namespace
}  // namespace tessera
