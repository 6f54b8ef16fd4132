// The state itself: native modules, print, protected calls, dotted lookups.

#include <gtest/gtest.h>

#include "lua/print_format.h"
#include "lua/tests/lua_test_fixture.h"

namespace tessera::lua::testing {
namespace {

// Exercises the Lua state beneath the class bindings: native modules, print formatting, protected
// calls and lookup of global functions by dotted name. Several tests push straight onto the Lua
// stack, so they also check its height or restore it by hand. The counter opened is shared by all
// runs of the fake module opener, so a test must zero it before counting.
int opened = 0;
// Follows the lua_CFunction convention: lua_setfield pops the string, leaving the module table on
// top as the one result.
int FakeProtobufOpener(lua_State* L) {
  ++opened;
  lua_newtable(L);
  lua_pushliteral(L, "fake");
  lua_setfield(L, -2, "kind");
  return 1;
}

using LuaStateTest = LuaTest;

TEST_F(LuaStateTest, NativeModulesOpenInHostOrderAndLeaveAnEmptyStack) {
  lua_pushinteger(state.L(), 7);  // whatever was on the stack is dropped
  opened = 0;
  state.OpenNativeModules(FakeProtobufOpener);
  EXPECT_EQ(lua_gettop(state.L()), 0);
  // Counted before any require, so the opener ran inside OpenNativeModules and not on first use.
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(Eval("return require('pb').kind"), "fake");
  // 0xF0 and 0x3C share the bits 0x30, which is 48; 5 xor 3 is 6.
  EXPECT_EQ(Eval("return tostring(bit.band(0xF0, 0x3C)) .. ' ' .. tostring(bit.bxor(5, 3))"), "48 6");
  EXPECT_EQ(Eval("return package.loaded.cjson == require('cjson') and require('cjson').encode({a = 1})"),
            "{\"a\":1}");
  EXPECT_EQ(Eval("return require('cjson').decode('[1,2,3]')[3]"), "3");
}

TEST_F(LuaStateTest, PrintJoinsConvertedArgumentsWithFourSpaces) {
  Run("print('a', nil, true, false, 12, 1.5, '')");
  Run("t = {} print(t) print()");
  ASSERT_EQ(printed.size(), 3u);
  // The trailing empty string still gets its separator, hence the four spaces at the end.
  EXPECT_EQ(printed[0], "a    nil    true    false    12    1.5    ");
  EXPECT_EQ(printed[2], "");
  lua_getglobal(state.L(), "t");
  char expected[64];
  // The address is upper-case hex without padding. The table stays in the global t, so its pointer
  // is the one that was printed.
  std::snprintf(expected, sizeof(expected), "table:0x%llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(lua_topointer(state.L(), -1))));
  lua_pop(state.L(), 1);
  EXPECT_EQ(printed[1], expected);
}

TEST_F(LuaStateTest, PrintFormatsFunctionsAndKeepsNumberArgumentsNumbers) {
  lua_pushcfunction(state.L(), FakeProtobufOpener);
  lua_pushnumber(state.L(), 3);
  const std::string line = FormatPrintLine(state.L(), 1, 2);
  EXPECT_EQ(line.rfind("function:0x", 0), 0u) << line;
  EXPECT_EQ(line.substr(line.size() - 5), "    3");
  // The search starts at 11, the length of "function:0x", because the prefix itself contains
  // lower-case hex letters.
  EXPECT_EQ(line.find_first_of("abcdef", 11), std::string::npos) << "hex digits are upper case: " << line;
  // lua_tolstring would turn a number into a string in place, so the formatter must leave the
  // caller's slot as it was.
  EXPECT_EQ(lua_type(state.L(), 2), LUA_TNUMBER);
  lua_settop(state.L(), 0);
}

TEST_F(LuaStateTest, ScriptErrorsBecomeLuaErrorWithTraceback) {
  Run("local function inner() local x = nil; return x.field end function fail() inner() end");
  lua_getglobal(state.L(), "fail");
  try {
    state.ProtectedCall(0, 0);
    FAIL() << "no error";
  } catch (const LuaError& e) {
    EXPECT_NE(std::string(e.what()).find("attempt to index"), std::string::npos) << e.what();
    EXPECT_NE(e.traceback().find("stack traceback:"), std::string::npos);
    EXPECT_NE(e.traceback().find("in function 'inner'"), std::string::npos) << e.traceback();
  }
  EXPECT_EQ(lua_gettop(state.L()), 0);
  // Errors that are not strings still need a readable message.
  EXPECT_NE(ErrorOf("error({})").find("(error object is a table value)"), std::string::npos);
  EXPECT_NE(ErrorOf("error(setmetatable({}, {__tostring = function() return 'custom' end}))"), "");
  EXPECT_EQ(ErrorOf("this is not lua").rfind("(string):1:", 0), 0u);
}

TEST_F(LuaStateTest, GlobalFunctionsAreFoundByDottedName) {
  Run("main = { inner = { tip = function(text, n) last = text .. n end }, notfn = 1 }");
  EXPECT_TRUE(state.CallGlobal("main.inner.tip", "hello", 3));
  EXPECT_EQ(Eval("return last"), "hello3");
  // A value that is no function, a missing step and a number in mid-path all give false, and none
  // of them reaches the error sink.
  EXPECT_FALSE(state.GetFunction("main.notfn"));
  EXPECT_FALSE(state.GetFunction("main.missing.tip"));
  EXPECT_FALSE(state.GetFunction("main.notfn.deeper"));
  EXPECT_FALSE(state.CallGlobal("nothing.here"));
  EXPECT_TRUE(errors.empty());
}

#ifndef NDEBUG
// Kept to debug builds, since the guard checks nothing under NDEBUG. The first block is balanced
// and leaves one value on the stack. The second expects that height of 1 but ends at 2, so the
// guard's destructor aborts; EXPECT_DEATH runs it in a child process, which keeps the test itself
// alive.
TEST(StackGuardDeathTest, AnUnbalancedBlockAborts) {
  LuaState state;
  {
    TESSERA_LUA_STACK_CHECK(state.L(), 1);
    lua_pushnil(state.L());
  }
  EXPECT_DEATH(
      {
        TESSERA_LUA_STACK_CHECK(state.L(), 0);
        lua_pushnil(state.L());
      },
      "Lua stack unbalanced");
}
#endif

}  // namespace
}  // namespace tessera::lua::testing
