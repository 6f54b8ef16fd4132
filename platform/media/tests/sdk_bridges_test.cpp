/*
 * Drives the SDK wrappers through their public calls and compares what they recorded, logged or
 * passed to callbacks. Each test creates its own engine first, and the platform in its
 * configuration decides which branch a wrapper takes. SdkCalls serves as the common trace of
 * calls, while LogCapture shows the messages of operations that do nothing further. Messages from
 * the native side are queued by NativeMessages and need an engine step before a callback sees
 * them.
 */
#include "media_fixture.h"
#include "platform/android_java_class.h"
#include "platform/media/crash_report_setup.h"
#include "platform/media/fb_helper.h"
#include "platform/media/media_settings.h"
#include "platform/media/sdk_calls.h"
#include "platform/media/share_sdk_manager.h"
#include "platform/media/talking_data.h"
#include "platform/media/xinge_sdk.h"
#include "platform/native_messages.h"
#include "platform/platform_api.h"
#include "update/game_config.h"
#include "update/game_setting.h"

using namespace tessera;
using namespace tessera::media_test;

namespace {

using Calls = std::vector<std::string>;

TEST(SdkBridgesTest, LaunchOrderAndAnalyticsOnTheDesktop) {
  engine::Engine engine;
  // The ids and the sub-channel are set before any SDK starts, since the Init records below must
  // already show them as "set" and "sub7".
  GameConfig::Set({.analyticsAppId = "0123456789ABCDEF0123456789ABCDEF", .crashReportAppKey = "0a1b2c3d"});
  GameSetting::subChannel = "sub7";
  tessera::testing::LogCapture log;
  CrashReportSetup::Start();
  XinGeSdk::Setup();
  XinGeSdk::EnableDebug(true);
  TalkingData::Setup();
  TalkingData::OnEventStep("GameLauncher", "ShowLoading");
  TalkingData::SetLevel(5);  // no account yet: nothing
  TalkingData::SetupAccount("player-1");
  TalkingData::SetLevel(5);
  TalkingData::SetNickname("Quill");
  TalkingData::OnEvent("shop", {{"item", "sword"}, {"count", "2"}});
  TalkingData::OnChargeRequest("o-1", "gem60", 6.0, "CNY", 60.5, "wechat");
  TalkingData::OnChargeSuccess("o-1");
  TalkingData::DisposeAccount();
  // The account was disposed of one line earlier, so this call must leave no trace in the list
  // below.
  TalkingData::SetGender(1);
  TalkingData::Dispose();
  // The whole list is compared, so an extra, missing or reordered call fails the test. The early
  // SetLevel is absent, event parameters appear in key order (count before item, though passed the
  // other way round), and the amount 6.0 is written as 6.
  EXPECT_EQ(SdkCalls::All(), (Calls{"Crasheye.Init(appKey=set, channel=sub7)",
                                    "XinGeSdk.Setup()",
                                    "XinGeSdk.enableDebug(true)",
                                    "TalkingData.Init(appId=set, channel=sub7)",
                                    "TalkingData.OnEvent(GameLauncher, {step=ShowLoading})",
                                    "TalkingData.SetAccount(player-1)",
                                    "TalkingData.Account.SetLevel(5)",
                                    "TalkingData.Account.SetAccountName(Quill)",
                                    "TalkingData.OnEvent(shop, {count=2, item=sword})",
                                    "TalkingData.OnChargeRequest(o-1, gem60, 6, CNY, 60.5, wechat)",
                                    "TalkingData.OnChargeSuccess(o-1)",
                                    "TalkingData.OnKill()"}));
  EXPECT_FALSE(TalkingData::account());
  // Push does nothing off the phones but says what it was asked.
  EXPECT_TRUE(log.Has("XinGeSdk:Setup"));
  EXPECT_TRUE(log.Has("XinGeSdk:EnableDebug"));
  // The desktop has no push token to give, and the answer is the text "null" rather than an empty
  // string.
  EXPECT_EQ(XinGeSdk::RegisterWithAccount("player-1"), "null");
  EXPECT_TRUE(log.Has("XinGeSdk:RegisterWithAccount"));
  XinGeSdk::SetTag("vip");
  EXPECT_TRUE(log.Has("XinGeSdk:SetTag vip"));
  EXPECT_EQ(SdkCalls::All().back(), "XinGeSdk.SetTag(vip)");
  EXPECT_EQ(log.Errors().size(), 0u);
}

TEST(SdkBridgesTest, PushOnAndroidGoesThroughThePlugin) {
  engine::Engine engine{engine::EngineConfig{.platform = engine::RuntimePlatform::Android}};
  MediaSettings::SetPush({"2100000000", "A1B2C3D4E5F6", "", ""});
  tessera::testing::LogCapture log;
  // The engine runs as Android, so the call does go towards the plugin, but only Setup binds the
  // class.
  XinGeSdk::Register();  // before set-up: the missing class is logged
  EXPECT_TRUE(log.Has("Cannot find javaClass with RegisterPush"));

  Calls plugin;
  // The fake plugin is registered under the same class name that Setup looks up.
  auto bridge = std::make_shared<FunctionJavaClass>(std::string(XinGeSdk::XinGeAndroidSdk));
  for (const char* method : {"Setup", "enableDebug", "RegisterPush", "RegisterPushWithAccount", "SetTag", "DeleteTag"}) {
    // The method name is captured by copy because the loop variable moves on, and the list by
    // reference so that all six methods write to one trace.
    bridge->Define(method, [&plugin, method](std::span<const JavaValue> args) -> JavaValue {
      std::string call = method;
      for (const auto& a : args) call += " " + std::visit([](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        // The type is tested at compile time because std::to_string takes neither strings nor
        // monostate. Bool needs its own branch too, as to_string would turn true into "1".
        if constexpr (std::is_same_v<V, std::string>) return v;
        else if constexpr (std::is_same_v<V, bool>) return v ? "true" : "false";
        else if constexpr (std::is_same_v<V, std::monostate>) return "null";
        else return std::to_string(v);
      }, a);
      plugin.push_back(call);
      return std::string(method) == "RegisterPushWithAccount" ? JavaValue{std::string("token-1")} : JavaValue{};
    });
  }
  // Registration has to precede Setup, which looks the class up once and keeps the result for the
  // later calls.
  AndroidJavaRuntime::Register(bridge);
  XinGeSdk::Setup();
  XinGeSdk::EnableDebug(false);
  EXPECT_EQ(XinGeSdk::RegisterWithAccount("acc"), "token-1");
  XinGeSdk::DeleteTag("old");
  // The first Register is not in this list, as it ran before the plugin was there.
  EXPECT_EQ(plugin, (Calls{"Setup 2100000000 A1B2C3D4E5F6", "enableDebug false", "RegisterPushWithAccount acc",
                           "DeleteTag old"}));
  // Credentials are recorded as present, never by value.
  const auto& calls = SdkCalls::All();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "XinGeAndroidSdk.Setup(accessId=set)"), calls.end());
  for (const auto& call : SdkCalls::All()) {
    EXPECT_EQ(call.find("A1B2C3D4E5F6"), std::string::npos) << call;
    EXPECT_EQ(call.find("2100000000"), std::string::npos) << call;
  }
}

TEST(SdkBridgesTest, WeChatResultsReachTheShareCallback) {
  engine::Engine engine;
  GameConfig::Set({.wechatAppId = "wx0123456789abcdef"});
  // Creates the scene object that the messages below are addressed to; without it they would be
  // dropped with a warning.
  PlatformAPI::Setup();
  std::vector<std::pair<NotifyType, std::string>> shared;
  EXPECT_FALSE(ShareSDKManager::initDone());
  ShareSDKManager::InitShare([&](NotifyType kind, std::string_view data) { shared.emplace_back(kind, data); });
  EXPECT_TRUE(ShareSDKManager::initDone());
  EXPECT_EQ(ShareSDKManager::wechatId(), "wx0123456789abcdef");
  NativeMessages::Send("PlatformAPI", "WeChatAuthSuccess", "auth-code-9");
  NativeMessages::Send("PlatformAPI", "WeChatShareSuccess", "ok");
  // Send only queues, so both results arrive during this step, in the order they were sent.
  engine.Step(0.02f);
  EXPECT_EQ(shared, (std::vector<std::pair<NotifyType, std::string>>{{NotifyType::Auth, "auth-code-9"},
                                                                      {NotifyType::Share, "ok"}}));
  // A new callback replaces the old one.
  std::vector<std::string> second;
  ShareSDKManager::InitShare([&](NotifyType, std::string_view data) { second.emplace_back(data); });
  // This call reaches the callback directly, with no engine step in between.
  ShareSDKManager::CallShareFunc(NotifyType::Qr, "qr.png");
  EXPECT_EQ(shared.size(), 2u);
  EXPECT_EQ(second, std::vector<std::string>{"qr.png"});
}

TEST(SdkBridgesTest, FacebookStandIn) {
  engine::Engine engine;
  tessera::testing::LogCapture log;
  std::vector<std::string> answers;
  FBHelper::GetMyInfo([&](std::string_view json) { answers.emplace_back(json); });
  EXPECT_TRUE(log.Has("Not Login in"));
  // With no desktop user set, logging in counts as cancelled: the log says so and the callback is
  // not called, which is why answers stays empty.
  FBHelper::FbLogin([&](std::string_view id, std::string_view token) { answers.push_back(std::string(id) + "/" + std::string(token)); });
  EXPECT_TRUE(log.Has("User cancelled login"));
  EXPECT_TRUE(answers.empty());

  FBHelper::SetDesktopUser(FBHelper::DesktopUser{"10001", "Quill \"Q\"", "token-abc"});
  FBHelper::FbLogin([&](std::string_view id, std::string_view token) { answers.push_back(std::string(id) + "/" + std::string(token)); });
  // The answer is there as soon as FbLogin returns, so no step is needed.
  ASSERT_EQ(answers, Calls{"10001/token-abc"});
  FBHelper::GetMyInfo([&](std::string_view json) { answers.emplace_back(json); });
  // The quotation marks in the user's name must come back escaped, or the answer would not be
  // valid JSON.
  EXPECT_EQ(answers.back(), R"({"id":"10001","name":"Quill \"Q\"","picture":{"data":{"is_silhouette":true,"url":""}}})");
  FBHelper::GetFBFriendInGame([&](std::string_view json) { answers.emplace_back(json); });
  EXPECT_TRUE(log.Has("GetFBFriendInGame"));
  EXPECT_TRUE(answers.back().starts_with("{\"data\":[]"));
  // Starts as true so that only a callback reporting failure can make the check below pass.
  bool shareResult = true;
  FBHelper::FBShareLink("https://example.com", "t", "d", "https://example.com/p.png", [&](bool ok) { shareResult = ok; });
  EXPECT_FALSE(shareResult);
  EXPECT_TRUE(log.Has("ShareLink Faild"));
  FBHelper::FbLogout();
  EXPECT_FALSE(FBHelper::IsLoggedIn());
  // The test never asks for Init itself, yet it must be the first call recorded.
  EXPECT_EQ(SdkCalls::All().front(), "Facebook.Init()");
}

}  // namespace
