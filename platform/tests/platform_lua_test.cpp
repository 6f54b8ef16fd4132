/*
 * Runs Lua snippets through the script bindings and compares the text they return, on an engine
 * started for the platform each test picks. Start comes before the first snippet, because it
 * creates the engine and puts the bindings into the fixture's Lua state. Values are checked in
 * both directions: scripts read C++ results, C++ reads what scripts assigned, and a recording
 * plugin keeps the arguments that Lua calls were converted to.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "io/tests/io_test_support.h"
#include "lua/tests/lua_test_fixture.h"
#include "platform/android_api.h"
#include "platform/platform_api.h"
#include "platform/platform_lua.h"
#include "platform/sp_sdk.h"
#include "platform/tests/platform_test_support.h"

namespace tessera {
namespace {

using engine::RuntimePlatform;

class PlatformLuaTest : public lua::testing::LuaTest {
 protected:
  void Start(RuntimePlatform platform) {
    engine_.emplace(engine::EngineConfig{.platform = platform});
    RegisterPlatformBindings(state);
    PlatformAPI::Setup();
  }
  void TearDown() override {
    // The engine goes before the base fixture's own teardown, the reverse of the order in which
    // they were set up.
    engine_.reset();
    LuaTest::TearDown();
  }
  testing::LogRecorder log;
  std::optional<engine::Engine> engine_;
};

TEST_F(PlatformLuaTest, FacadeFromScriptsOnTheDesktop) {
  Start(RuntimePlatform::WindowsEditor);
  EXPECT_EQ(Eval("return PlatformAPI.getNetworkType()"), "nil");
  EXPECT_EQ(Eval("return PlatformAPI.getExternalStorageAvailable()"), "0");
  EXPECT_EQ(Eval("return PlatformAPI.IsWechatInstalled()"), "true");
  EXPECT_EQ(Eval("return PlatformAPI.NET_STATE_WIFI .. PlatformAPI.BATTERY_STATUS_CHARGING"), "WIFI2");
  EXPECT_EQ(Eval("return PlatformAPI.GetDeviceUID()"), "");
  Run("PlatformAPI.OnPower('2085')");
  // One string carries both values: '2085' reads back as level 85 and charging.
  EXPECT_EQ(Eval("return PlatformAPI.GetBatteryLevel() .. tostring(PlatformAPI.IsBattleCharging())"), "85true");
  // An assignment in Lua writes the C++ value itself, so the getter now gives 42 instead of the
  // earlier 85.
  Run("PlatformAPI.batteryLevelOfAndroid = 42");
  EXPECT_EQ(PlatformAPI::GetBatteryLevel(), 42);
  Run("PlatformAPI.OnInputReturn() PlatformAPI.ShareText(1, 'x') PlatformAPI.GetWeChatQRImage('t')");
  EXPECT_EQ(ErrorOf("PlatformAPI.setBrightness()"), "invalid arguments to method: PlatformAPI.setBrightness");
  EXPECT_NE(ErrorOf("PlatformAPI.NET_STATE_WIFI = 'x'"), "");
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(PlatformLuaTest, SdkResultsFromTheNativeSideReachTheScriptCallback) {
  Start(RuntimePlatform::LinuxPlayer);
  Run(R"(
    got = {}
    SPSDK.SetCallback(function(json) table.insert(got, 'old ' .. json) end)
    SPSDK.SetCallback(function(json) table.insert(got, json) end)
  )");
  // Messages from the native side wait for the engine: got is still empty after both sends and
  // fills during Step. The empty message adds no entry.
  NativeMessages::Send("PlatformAPI", "OnSdkCallback", R"({"type":"login","code":0,"data":"u1"})");
  NativeMessages::Send("PlatformAPI", "OnSdkCallback", "");
  EXPECT_EQ(Eval("return #got"), "0");
  engine_->Step(0.1f);
  EXPECT_EQ(Eval("return table.concat(got, '|')"), R"({"type":"login","code":0,"data":"u1"})");
  // A call made by a script reaches the callback at once, without a Step. After SetCallback(nil)
  // results go nowhere, so 'dropped' must not appear.
  Run("SPSDK.OnSdkCallback('direct') SPSDK.SetCallback(nil) SPSDK.OnSdkCallback('dropped')");
  EXPECT_EQ(Eval("return table.concat(got, '|')"), R"({"type":"login","code":0,"data":"u1"}|direct)");
  EXPECT_EQ(Eval("return SPSDK.Logout() .. tostring(SPSDK.GetChannelId()) .. tostring(SPSDK.IsSupportBBS())"),
            "0nilfalse");
  EXPECT_EQ(Eval("return type(SPSDK.New())"), "userdata");
}

TEST_F(PlatformLuaTest, GenericCallsReadArgumentsBySignature) {
  Start(RuntimePlatform::Android);
  auto plugin = testing::RegisterPlugin("com.example.Tool");
  // 1 << 40 does not fit 32 bits; cut down to them it would read 0, so this value shows that longs
  // keep their full width.
  plugin->Answer("Add", int32_t(7)).Answer("Name", std::string("tool")).Answer("Big", int64_t(1) << 40);
  plugin->Answer("Ping", true).Answer("Touch", {});
  EXPECT_EQ(Eval("return SPSDK.CallStaticInt('com.example.Tool', 'Add', 's_i', 'five', 5)"), "7");
  // x is not a known code. Its argument is passed as an empty JavaValue rather than left out, so
  // the argument count stays at two.
  EXPECT_EQ(Eval("return SPSDK.CallStaticString('com.example.Tool', 'Name', 's_x', 'a', 'b')"), "tool");
  EXPECT_EQ(Eval("return SPSDK.CallStaticLong('com.example.Tool', 'Big', '')"), "1099511627776");
  EXPECT_EQ(Eval("return SPSDK.CallStaticBool('com.example.Tool', 'Ping', '', 'ignored', 9)"), "true");
  // A string that is not a number under code i also becomes an empty JavaValue, not 0 and not an
  // error.
  Run("SPSDK.CallStatic('com.example.Tool', 'Touch', 'i', 'not a number')");
  ASSERT_EQ(plugin->calls.size(), 5u);
  EXPECT_EQ(plugin->calls[0].args, (std::vector<JavaValue>{std::string("five"), int32_t(5)}));
  EXPECT_EQ(plugin->calls[1].args, (std::vector<JavaValue>{std::string("a"), JavaValue{}}));
  EXPECT_TRUE(plugin->calls[2].args.empty());
  EXPECT_TRUE(plugin->calls[3].args.empty());  // an empty signature passes nothing
  EXPECT_EQ(plugin->calls[4].args, std::vector<JavaValue>{JavaValue{}});
  EXPECT_EQ(Eval("return SPSDK.CallStaticInt('com.example.Missing', 'Add', '')"), "0");
  EXPECT_EQ(ErrorOf("SPSDK.CallStaticInt(1)"), "invalid arguments to method: SPSDK.CallStaticInt");

  auto sdk = testing::RegisterPlugin(SPSDK::PLUGIN_CLASS);
  sdk->Fail("Login", "com.sdk.LoginException: no account");
  EXPECT_NE(ErrorOf("SPSDK.Login()").find("no account"), std::string::npos);
}

}  // namespace
}  // namespace tessera
