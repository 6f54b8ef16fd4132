// Script callbacks held by framework objects.

#include <gtest/gtest.h>

#include <thread>

#include "lua/tests/lua_test_fixture.h"

namespace tessera::lua::testing {
namespace {

// Native holder of one script callback. Click passes on what Call returns, so false means that no
// script ran to its end.
struct Button {
  void SetCallback(ScriptFunction fn) { callback = std::move(fn); }
  bool Click(int n) { return callback.Call(n); }
  ScriptFunction callback;
  // Static, so a test can still read the count after the button itself is gone; SetUp zeroes it
  // because it carries over between tests.
  static inline int destroyed = 0;
  ~Button() { ++destroyed; }
};

// Not bound to Lua itself: scripts reach its name through the binding of its base, engine::Object.
struct Marker : engine::Object {
  using Object::Object;
};

class ScriptFunctionTest : public LuaTest {
 protected:
  void SetUp() override {
    Button::destroyed = 0;
    state.Class<Button>("Button")
        .Constructor([] { return std::make_shared<Button>(); })
        .Method("SetCallback", &Button::SetCallback)
        .Method("ClearCallback", [](Button& b) { b.callback = {}; })
        .Static("Release", [](lua_State* L, Value handle) { return LuaState::From(L).objects().Release(L, handle.index); });
    state.Class<engine::Object>("engine.Object").Property("name", [](const engine::Object& o) { return o.name(); });
  }
  // Returns a borrowed pointer. It outlives the pop because the Lua global still holds the object,
  // but goes stale once a script releases the button.
  Button* Global(const char* name) {
    lua_getglobal(state.L(), name);
    Button* button = ToObject<Button>(state.L(), -1);
    lua_pop(state.L(), 1);
    return button;
  }
};

// The weak table does not keep `first` alive, and the local ends with the chunk, so the callback
// reference decides whether the function survives a collection.
TEST_F(ScriptFunctionTest, ACallbackSetTwiceDisposesTheFirstAndCallsOnlyTheSecond) {
  Run(R"(
    b = Button.New() calls = {} weak = setmetatable({}, {__mode = 'v'})
    local first = function(n) calls[#calls + 1] = 'first' .. n end
    weak[1] = first
    b:SetCallback(first)
    b:SetCallback(function(n) calls[#calls + 1] = 'second' .. n end)
  )");
  EXPECT_TRUE(Global("b")->Click(1));
  EXPECT_EQ(Eval("return table.concat(calls, ',')"), "second1");
  // Replacing a callback only queues the old reference; this call lets it go, so it has to come
  // before collectgarbage or weak[1] would still be set.
  EXPECT_EQ(state.CollectReleasedRefs(), 1u);
  Run("collectgarbage() collectgarbage()");
  EXPECT_EQ(Eval("return weak[1]"), "nil") << "the first function is no longer referenced";
  EXPECT_EQ(state.CollectReleasedRefs(), 0u);
}

TEST_F(ScriptFunctionTest, AReferenceMayBeDroppedInsideItsOwnCall) {
  Run(R"(
    b = Button.New()
    b:SetCallback(function(n)
      b:ClearCallback()
      collectgarbage()
      result = 'cleared' .. n
    end)
  )");
  EXPECT_TRUE(Global("b")->Click(2));
  EXPECT_EQ(Eval("return result"), "cleared2");
  EXPECT_FALSE(Global("b")->Click(3)) << "nothing left to call";
  EXPECT_EQ(state.CollectReleasedRefs(), 1u);

  // Even the owner may go away while its callback runs.
  Run(R"(
    owner = Button.New()
    owner:SetCallback(function() Button.Release(owner) gone = true end)
  )");
  // Fetched before the click, because the callback releases the button; the pointer must not be
  // used once Click returns.
  Button* owner = Global("owner");
  EXPECT_TRUE(owner->Click(0));
  // One, not two: `b` from the first half is still alive.
  EXPECT_EQ(Button::destroyed, 1);
  EXPECT_EQ(Eval("return gone"), "true");
  EXPECT_EQ(state.CollectReleasedRefs(), 1u);
}

TEST_F(ScriptFunctionTest, ScriptErrorsAreReportedWithTracebackAndDoNotUnwindTheCaller) {
  Run("b = Button.New() b:SetCallback(function(n) local function inner() error('bad ' .. n) end inner() end)");
  const int top = lua_gettop(state.L());
  EXPECT_FALSE(Global("b")->Click(4));
  EXPECT_EQ(lua_gettop(state.L()), top);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("bad 4"), std::string::npos) << errors[0];
  EXPECT_NE(tracebacks[0].find("stack traceback:"), std::string::npos);
  EXPECT_NE(tracebacks[0].find("in function 'inner'"), std::string::npos) << tracebacks[0];
  EXPECT_FALSE(Global("b")->Click(5));
  EXPECT_EQ(errors.size(), 2u);
}

TEST_F(ScriptFunctionTest, CallsCarryArgumentsAndResultsBothWays) {
  auto marker = std::make_shared<Marker>("m");
  auto button = std::make_shared<Button>();
  // The zero in the middle shows that the length, not a terminator, decides: `#bytes` must give 3.
  const uint8_t raw[] = {'a', 0, 'b'};
  Run(R"(
    function describe(obj, shared, bytes, flag, num, t, missing)
      return obj.name .. ' ' .. tostring(shared ~= nil) .. ' ' .. #bytes .. ' ' .. tostring(flag) .. ' ' ..
             num .. ' ' .. t.k .. ' ' .. tostring(missing)
    end
    function fail() error('thrown') end
    tbl = { k = 'v' }
  )");
  lua_getglobal(state.L(), "tbl");
  ScriptRef table = ScriptRef::FromStack(state.L(), -1);
  lua_pop(state.L(), 1);
  const auto result = state.GetFunction("describe")
                          .Invoke(marker.get(), button, std::span<const uint8_t>(raw), true, 2.5, table, nullptr);
  ASSERT_TRUE(result);
  EXPECT_EQ(std::get<std::string>(*result), "m true 3 true 2.5 v nil");

  try {
    state.GetFunction("fail").CallOrThrow();
    FAIL() << "no exception";
  } catch (const LuaError& e) {
    EXPECT_NE(std::string(e.what()).find("thrown"), std::string::npos);
    // `error` itself is in the trace only if the trace is taken before the failed call unwinds.
    EXPECT_NE(e.traceback().find("in function 'error'"), std::string::npos) << e.traceback();
  }
  EXPECT_TRUE(errors.empty()) << "CallOrThrow reports through the exception only";
}

TEST_F(ScriptFunctionTest, ReferencesDroppedOnAnotherThreadAreCollectedOnTheMainThread) {
  Run("function f() end");
  ScriptFunction fn = state.GetFunction("f");
  // The join ends the other thread first, so the queued reference is there to count; the
  // moved-from fn adds nothing to it.
  std::jthread([held = std::move(fn)]() mutable { held.Dispose(); }).join();
  EXPECT_EQ(state.CollectReleasedRefs(), 1u);
}

TEST(ScriptFunctionLifetime, CallingAfterTheStateIsGoneIsANoOp) {
  // Declared outside the block so that it outlives the state it came from.
  ScriptFunction fn;
  {
    LuaState state;
    state.DoString("function f() error('must not run') end");
    fn = state.GetFunction("f");
    EXPECT_TRUE(fn);
  }
  EXPECT_FALSE(fn);
  EXPECT_FALSE(fn.Call(1));
  EXPECT_FALSE(fn.Invoke());
  // With the state gone, even the throwing form stays silent; had f run, its error would have come
  // out here.
  EXPECT_NO_THROW(fn.CallOrThrow());
  fn.Dispose();
}

}  // namespace
}  // namespace tessera::lua::testing
