/*
 * Checks SPSDK on the desktop, on Android with a recording plugin and on Android without one. The
 * evidence is what the Lua callback received, which calls the plugin recorded and what was logged.
 * The Android tests separate two kinds of operation: some let a plugin's exception out to the
 * caller, while notifications and generic calls turn it into log lines. The signature test needs
 * no engine, as it only turns text into argument kinds.
 */
#include "platform/sp_sdk.h"

#include "lua/tests/lua_test_fixture.h"
#include "platform/android_api.h"
#include "platform/tests/platform_test_support.h"
#include "update/game_setting.h"
#include "update/game_version.h"

namespace tessera {
namespace {

using engine::RuntimePlatform;
using testing::PlatformTest;
using testing::RegisterPlugin;

class SPSDKTest : public PlatformTest {
 protected:
  // A script callback that keeps what it receives in `received`.
  lua::ScriptFunction Collector(lua::LuaState& state, const char* name) {
    // Each collector appends "name:json" to one global table, so the order and the receiver of
    // every result can be read from it. The "received or {}" keeps earlier entries when a second
    // collector is made.
    state.DoString(std::string("received = received or {} function ") + name +
                   "(json) table.insert(received, '" + name + ":' .. json) end");
    return state.GetFunction(name);
  }
  std::string Received(lua::LuaState& state) {
    int n = state.DoString("return table.concat(received or {}, '|')");
    // The text is copied before the pop, because Lua's pointer is only good while the value is on
    // the stack.
    std::string text = lua_tostring(state.L(), -1);
    lua_pop(state.L(), n);
    return text;
  }
};

TEST_F(SPSDKTest, ResultsReachTheLatestCallbackOnly) {
  Start(RuntimePlatform::LinuxPlayer);
  lua::LuaState state;
  SPSDK::OnSdkCallback(R"({"type":"init","code":0,"data":""})");  // no callback yet: dropped
  SPSDK::SetCallback(Collector(state, "first"));
  SPSDK::SetCallback(Collector(state, "second"));
  // The message list is compared in full below, so lines logged up to here have to go.
  log.Clear();
  SPSDK::OnSdkCallback("");
  SPSDK::OnSdkCallback(R"({"type":"login","code":1,"data":"token=SECRET-42"})");
  EXPECT_EQ(Received(state), R"(second:{"type":"login","code":1,"data":"token=SECRET-42"})");
  // The empty result is logged but not delivered. For the other one the log shows only the length
  // of its data, 15 characters for "token=SECRET-42", while the callback gets the whole text.
  EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                "OnSdkCallback ", R"(OnSdkCallback {"type":"login","code":1,"data":(15 characters)})"}));

  // Text that does not parse is still delivered unchanged; the log gives just its length, 8.
  SPSDK::OnSdkCallback("not json");
  EXPECT_EQ(log.Messages().back(), "OnSdkCallback (8 characters)");
  SPSDK::SetCallback({});
  SPSDK::OnSdkCallback("{}");
  EXPECT_EQ(Received(state), R"(second:{"type":"login","code":1,"data":"token=SECRET-42"}|second:not json)");
}

TEST_F(SPSDKTest, DesktopOperationsAreNeutralAndSilent) {
  Start(RuntimePlatform::WindowsEditor);
  SPSDK::EngineInitFinish();
  SPSDK::Setup();
  SPSDK::Init();
  SPSDK::Login();
  SPSDK::DoPay("{}");
  SPSDK::startPlayCG(3000);
  EXPECT_EQ(SPSDK::Logout(), 0);
  EXPECT_EQ(SPSDK::DoExiter(), 0);
  EXPECT_EQ(SPSDK::GetChannelId(), std::nullopt);
  EXPECT_FALSE(SPSDK::IsSupportBBS());
  EXPECT_EQ(SPSDK::GetChannelConfig("GameType"), std::nullopt);
  EXPECT_EQ(SPSDK::CallStaticInt("a.b.C", "M", {}), 0);
  EXPECT_EQ(SPSDK::CallStaticString("a.b.C", "M", {}), std::nullopt);
  // This one answers with an empty string, unlike the lookups above, which answer nullopt when
  // there is no value.
  EXPECT_EQ(SPSDK::GetDeviceId(), "");
  EXPECT_TRUE(log.Errors().empty());

  GameSetting::_gameSettingData = GameSettingData{.gameType = "rpg", .svnVersion = 77};
  BuildIdentity build = SPSDK::CurrentBuildIdentity();
  EXPECT_EQ(build.gameType, "rpg");  // the channel has no "GameType": the settings' one
  EXPECT_EQ(build.channel, "");
  EXPECT_EQ(build.svnVersion, 77);
}

TEST_F(SPSDKTest, AndroidCallsThePluginAndSurfacesItsErrorsToScripts) {
  Start(RuntimePlatform::Android);
  auto plugin = RegisterPlugin(SPSDK::PLUGIN_CLASS);
  plugin->Answer("AfterInit", {})
      .Answer("Regster", {})
      .Answer("GetChannelId", std::string("huawei"))
      .Answer("IsSupportLogout", true)
      .Answer("Logout", {})
      .Answer("GetChannelConfig", std::string(""))
      .Fail("Login", "com.sdk.LoginException: no account");
  SPSDK::Setup();
  SPSDK::Regster("acc", "uid-1");
  EXPECT_EQ(SPSDK::GetChannelId(), "huawei");
  EXPECT_TRUE(SPSDK::IsSupportLogout());
  // The plugin's Logout answers with no value, and the result is still 0.
  EXPECT_EQ(SPSDK::Logout(), 0);
  // The exception has to leave SPSDK here, since the script binding turns it into a Lua error.
  EXPECT_THROW(SPSDK::Login(), AndroidJavaException);
  EXPECT_THROW(SPSDK::Bind(), AndroidJavaException);  // not a method of the plugin
  GameSetting::_gameSettingData = GameSettingData{.gameType = "rpg"};
  EXPECT_EQ(SPSDK::GetGameType(), "rpg");  // the channel answers empty
  ASSERT_GE(plugin->calls.size(), 2u);
  // Setup reaches the plugin as AfterInit and takes calls[0], so the arguments of Regster are in
  // calls[1].
  EXPECT_EQ(plugin->calls[1].args, (std::vector<JavaValue>{std::string("acc"), std::string("uid-1")}));
  EXPECT_TRUE(log.Errors().empty());

  // Notifications and generic calls log instead of throwing.
  SPSDK::EngineInitFinish();
  SPSDK::CallStatic("com.example.Missing", "Anything", {});
  auto errors = log.Errors();
  // EngineInitFinish accounts for one error, the method the plugin lacks. The missing class
  // accounts for two: the failed lookup, then the call that could not be made.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_NE(errors[0].find("NoSuchMethodError: no static method EngineInitFinish"), std::string::npos);
  EXPECT_NE(errors[1].find("ClassNotFoundException: com.example.Missing"), std::string::npos);
  EXPECT_EQ(errors[2], "Cannot find javaClass with Anything");

  // The generic form reaches the same plugin method.
  plugin->Answer("GetChannelConfig", std::string("mmo"));
  const JavaValue key[] = {std::string("GameType")};
  EXPECT_EQ(SPSDK::CallStaticString("com.quillstead.vq.WRSDKPlugin", "GetChannelConfig", key),
            SPSDK::GetChannelConfig("GameType"));
}

TEST_F(SPSDKTest, WithoutThePluginNotificationsSayItIsMissing) {
  Start(RuntimePlatform::Android);
  log.Clear();
  SPSDK::Init();  // script operations stay silent
  EXPECT_EQ(SPSDK::GetAppName(), std::nullopt);
  auto lookup = log.Errors();
  ASSERT_EQ(lookup.size(), 1u);  // the one lookup of the class, kept afterwards
  EXPECT_NE(lookup[0].find("ClassNotFoundException: com.quillstead.vq.WRSDKPlugin"), std::string::npos);
  log.Clear();
  SPSDK::Setup();
  SPSDK::EngineInitFinish();
  // The log was cleared after the first lookup, so an exact match also proves that the class is
  // not looked up again: each notification adds its own line and no second ClassNotFoundException.
  EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Cannot find javaClass with AfterInit",
                                                    "Cannot find javaClass with EngineInitFinish"}));
}

TEST(SPSDKSignature, CodesBecomeArgumentKinds) {
  using K = SPSDK::ArgKind;
  EXPECT_EQ(SPSDK::SignatureKinds(""), std::vector<K>{});
  EXPECT_EQ(SPSDK::SignatureKinds("s_i"), (std::vector<K>{K::String, K::Int}));
  // An unknown code becomes Nil and keeps its place, so later arguments do not shift.
  EXPECT_EQ(SPSDK::SignatureKinds("s_x"), (std::vector<K>{K::String, K::Nil}));
  // The underscore separates codes, so a trailing one leaves an empty last code, which counts as
  // Nil: two kinds, not one.
  EXPECT_EQ(SPSDK::SignatureKinds("i_"), (std::vector<K>{K::Int, K::Nil}));
  // Codes are case-sensitive: S is unknown although s means String.
  EXPECT_EQ(SPSDK::SignatureKinds("S"), std::vector<K>{K::Nil});
}

}  // namespace
}  // namespace tessera
