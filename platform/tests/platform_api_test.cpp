#include "platform/platform_api.h"

#include "engine/log/engine_log.h"
#include "platform/android_api.h"
#include "platform/ios_api.h"
#include "platform/tests/platform_test_support.h"
#include "update/game_config.h"
#include "update/game_res_path.h"

namespace tessera {
namespace {

using engine::RuntimePlatform;
using testing::PlatformTest;
using testing::RegisterPlugin;

// Counts live root objects only. The comparison adds 0 or 1 per root, and objects already marked
// as destroyed are left out so that a dying duplicate is not counted.
size_t ObjectsNamed(engine::Engine& engine, std::string_view name) {
  size_t n = 0;
  for (const auto& root : engine.roots()) n += root->name() == name && !root->IsDestroyed();
  return n;
}

TEST_F(PlatformTest, DesktopAnswersEveryQueryNeutrally) {
  for (RuntimePlatform platform : {RuntimePlatform::LinuxPlayer, RuntimePlatform::WindowsEditor}) {
    Start(platform);
    PlatformAPI::Setup();
    PlatformAPI::Init();
    EXPECT_EQ(PlatformAPI::GetBatteryLevel(), 100);
    EXPECT_FALSE(PlatformAPI::IsBattleCharging());
    EXPECT_EQ(PlatformAPI::getFreeMemory(), 0);
    EXPECT_EQ(PlatformAPI::getTotalMemory(), 0);
    EXPECT_EQ(PlatformAPI::getExternalStorageAvailable(), 0);
    EXPECT_EQ(PlatformAPI::getNetworkType(), std::nullopt);
    EXPECT_EQ(PlatformAPI::getWifiSignal(), 0);
    EXPECT_EQ(PlatformAPI::getLocalMacAddress(), std::nullopt);
    EXPECT_EQ(PlatformAPI::getStorageInfos(), std::nullopt);
    EXPECT_EQ(PlatformAPI::GetAndroidInternalPersistencePath(), std::nullopt);
    EXPECT_EQ(PlatformAPI::getScreenBrightness(), 0);
    EXPECT_EQ(PlatformAPI::GetClipBoardText(), std::nullopt);
    EXPECT_EQ(PlatformAPI::GetDeviceUID(), "");
    EXPECT_TRUE(PlatformAPI::IsWechatInstalled());
    PlatformAPI::setBrightness(50);
    PlatformAPI::SetClipBoardText("x");
    PlatformAPI::ShareText(1, "hello");
    PlatformAPI::GetWeChatQRImage("ticket");
    PlatformAPI::RestartGame();
    PlatformAPI::Release();
    EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
    engine_.reset();
  }
}

TEST_F(PlatformTest, SetupKeepsOneReceiverAcrossScenes) {
  auto& engine = Start(RuntimePlatform::LinuxPlayer);
  // The next scene builds nothing, so a receiver found after the change must have survived from
  // before it.
  engine.RegisterScene("next", [](engine::Engine&) {});
  PlatformAPI::Setup();
  // The second call must find the existing object rather than create another.
  PlatformAPI::Setup();
  EXPECT_EQ(ObjectsNamed(engine, "PlatformAPI"), 1u);
  engine.LoadScene("next");
  engine.Step(0.1f);
  // An assertion that stops the test, because the next line uses the result of Find without
  // checking it.
  ASSERT_EQ(ObjectsNamed(engine, "PlatformAPI"), 1u);
  EXPECT_NE(engine::SceneObject::Find("PlatformAPI")->GetComponent<PlatformAPI>(), nullptr);
}

// Pins the format of the battery text through its expected results: with four digits, the first is
// the status and the other three are the level.
TEST_F(PlatformTest, BatteryMessagesArriveDuringTheNextFrame) {
  auto& engine = Start(RuntimePlatform::Android);
  PlatformAPI::Setup();
  struct Case {
    const char* text;
    int level;
    bool charging;
  };
  // "2085" is status 2, which means charging, and level 85; "1100" is status 1 and level 100. Text
  // that is not entirely a number resets both values: "2050x" gives 0 and not 50. The bad cases
  // follow good ones, so level 100 must really be replaced by 0.
  for (Case c : {Case{"2085", 85, true}, Case{"1100", 100, false}, Case{"not a number", 0, false}, Case{"", 0, false},
                 Case{"2050x", 0, false}}) {
    NativeMessages::Send("PlatformAPI", "OnPower", c.text);
    engine.Step(0.1f);
    EXPECT_EQ(PlatformAPI::GetBatteryLevel(), c.level) << c.text;
    EXPECT_EQ(PlatformAPI::IsBattleCharging(), c.charging) << c.text;
  }
}

TEST_F(PlatformTest, MessagesReachTheirOwners) {
  auto& engine = Start(RuntimePlatform::LinuxPlayer);
  PlatformAPI::Setup();
  std::vector<std::pair<std::string, std::string>> textInput;
  std::vector<std::pair<NotifyType, std::string>> shared;
  PlatformAPI::SetTextInputListener([&](std::string_view m, std::string_view a) { textInput.emplace_back(m, a); });
  PlatformAPI::SetShareCallback([&](NotifyType k, std::string_view t) { shared.emplace_back(k, t); });

  const std::pair<const char*, const char*> messages[] = {
      {"OnInputTextChanged", "你好"}, {"OnInputReturn", ""},          {"OnSoftInputHeight", "320"},
      {"WeChatShareSuccess", "ok"},   {"WeChatAuthSuccess", "CODE-9"}, {"WeChatQRImageDownloadFinish", "img"},
      {"WeChatShareHandler", "m1"},   {"WeChatAuthFinish", "m2"},      {"OnXGRegisterResult", "tok"},
      {"OnXinGeCallback", "{\"a\":1}"}, {"NoSuchMethod", "x"}};
  for (auto [method, arg] : messages) NativeMessages::Send("PlatformAPI", method, arg);
  NativeMessages::Send("NoSuchObject", "OnPower", "2001");
  EXPECT_TRUE(textInput.empty());  // nothing before the frame
  engine.Step(0.1f);

  EXPECT_EQ(textInput, (std::vector<std::pair<std::string, std::string>>{
                           {"OnInputTextChanged", "你好"}, {"OnInputReturn", ""}, {"OnSoftInputHeight", "320"}}));
  EXPECT_EQ(shared, (std::vector<std::pair<NotifyType, std::string>>{{NotifyType::Share, "ok"},
                                                                      {NotifyType::Auth, "CODE-9"},
                                                                      {NotifyType::Qr, "img"},
                                                                      {NotifyType::msg, "m1"},
                                                                      {NotifyType::msg, "m2"}}));
  auto lines = log.Messages();
  auto logged = [&](std::string_view text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
  EXPECT_TRUE(logged("WeChatShareSuccessok"));
  EXPECT_TRUE(logged("WeChatAuthSuccess(6 characters)"));  // the authorisation code stays out of the log
  EXPECT_TRUE(logged("OnXGRegisterResult json={'type':'XGRegisterResult','code':0,'data':'tok'}"));
  EXPECT_TRUE(logged("OnXinGeCallback data = {\"a\":1}"));
  EXPECT_TRUE(logged("SendMessage NoSuchMethod has no receiver on PlatformAPI!"));
  EXPECT_TRUE(logged("SendMessage: object NoSuchObject not found!"));
  for (const auto& line : lines) EXPECT_EQ(line.find("CODE-9"), std::string::npos) << line;
}

TEST_F(PlatformTest, AndroidCallsThePluginClasses) {
  Start(RuntimePlatform::Android);
  auto device = RegisterPlugin(AndroidAPI::DEVICE_UTILS_CLASS);
  device->Answer("RegisterPower", {})
      .Answer("UnregisterPower", {})
      .Answer("getFreeMemory", int64_t(3) << 32)
      .Answer("getExternalStorageAvailable", int64_t(1024))
      .Answer("getNetworkType", std::string("WIFI"))
      .Answer("getWifiSignal", int32_t(-40))
      .Answer("GetInternalPersistencePath", std::string("/data/app/files"))
      .Answer("setBrightness", {})
      .Answer("getScreenBrightness", std::string("not an int"))
      .Fail("GetClipBoardText", "java.lang.SecurityException: clipboard");
  auto wechat = RegisterPlugin(AndroidAPI::WECHAT_TOOL_CLASS);
  wechat->Answer("ShareWebPage", {}).Answer("GetWeChatQRImage", {});
  PlatformAPI::Setup();  // the assets utilities class is missing: logged

  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_NE(log.Errors()[0].find("ClassNotFoundException: com.quillstead.android.commons.AssetsUtils"),
            std::string::npos);
  log.Clear();

  PlatformAPI::RegisterPower();
  PlatformAPI::Init();
  PlatformAPI::Release();
  PlatformAPI::UnregisterPower();
  EXPECT_EQ(PlatformAPI::getFreeMemory(), int64_t(3) << 32);
  EXPECT_EQ(PlatformAPI::getExternalStorageAvailable(), 1024);
  EXPECT_EQ(PlatformAPI::getNetworkType(), "WIFI");
  EXPECT_EQ(PlatformAPI::getWifiSignal(), -40);
  PlatformAPI::setBrightness(70);
  PlatformAPI::ShareWebPage(2, "http://w", "http://i", "t", "d");
  EXPECT_EQ(GameResPath::dllRoot(), "/data/app/files/dlls");
  std::vector<std::string> methods;
  for (const auto& call : device->calls) methods.push_back(call.method);
  EXPECT_EQ(methods, (std::vector<std::string>{"RegisterPower", "UnregisterPower", "getFreeMemory",
                                               "getExternalStorageAvailable", "getNetworkType", "getWifiSignal",
                                               "setBrightness", "GetInternalPersistencePath"}));
  EXPECT_EQ(device->calls[6].args, std::vector<JavaValue>{int32_t(70)});
  ASSERT_EQ(wechat->calls.size(), 1u);
  EXPECT_EQ(wechat->calls[0].args, (std::vector<JavaValue>{int32_t(2), std::string("http://w"), std::string("http://i"),
                                                           std::string("t"), std::string("d")}));
  EXPECT_TRUE(log.Errors().empty());

  // A plugin error, a result of the wrong type and a missing method give the
  // neutral value and are logged.
  EXPECT_EQ(PlatformAPI::GetClipBoardText(), std::nullopt);
  EXPECT_EQ(PlatformAPI::getScreenBrightness(), 0);
  EXPECT_EQ(PlatformAPI::getTotalMemory(), 0);
  auto errors = log.Errors();
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_NE(errors[0].find("SecurityException: clipboard"), std::string::npos);
  EXPECT_NE(errors[1].find("getScreenBrightness did not return an int"), std::string::npos);
  EXPECT_NE(errors[2].find("NoSuchMethodError: no static method getTotalMemory"), std::string::npos);

  // The QR login request carries a signature over the settings' application id.
  GameConfig::Set({.wechatAppId = "wx0123456789abcdef"});
  PlatformAPI::GetWeChatQRImage("ticket-1");
  ASSERT_EQ(wechat->calls.size(), 2u);
  const auto& qr = wechat->calls[1].args;
  ASSERT_EQ(qr.size(), 3u);
  const auto& nonce = std::get<std::string>(qr[0]);
  const auto& timestamp = std::get<std::string>(qr[1]);
  EXPECT_EQ(nonce.size(), 8u);
  EXPECT_EQ(nonce.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(timestamp.size(), 14u);
  EXPECT_EQ(std::get<std::string>(qr[2]), PlatformAPI::QrSignature("wx0123456789abcdef", nonce, "ticket-1", timestamp));
  EXPECT_EQ(PlatformAPI::QrSignature("wx0123456789abcdef", "12345678", "ticket-1", "20261223130000"),
            "9F64CB06CE2A50E4F53E624F94B9957F0477A5EE");
}

TEST_F(PlatformTest, AndroidWithoutThePluginLogsTheMissingClass) {
  Start(RuntimePlatform::Android);
  PlatformAPI::Setup();
  log.Clear();
  EXPECT_EQ(PlatformAPI::getFreeMemory(), 0);
  EXPECT_EQ(log.Errors(), std::vector<std::string>{"Cannot find javaClass with getFreeMemory"});
}

TEST_F(PlatformTest, DeviceIdentifier) {
  Start(RuntimePlatform::Android);
  auto device = RegisterPlugin(AndroidAPI::DEVICE_UTILS_CLASS);
  device->Answer("GetDeviceId", std::string("android-id-1"));
  EXPECT_EQ(PlatformAPI::GetDeviceUID(), "android-id-1");
  // Ends the Android run, so the device class and its answer do not carry over into the iOS part.
  engine_.reset();

  // iOS: a stored keychain value wins; without one nothing is stored (the
  // device utilities answer nothing there).
  Start(RuntimePlatform::IPhonePlayer);
  EXPECT_EQ(PlatformAPI::GetDeviceUID(), "");
  EXPECT_EQ(IosAPI::GetKeychainValue(PlatformAPI::DEVICE_UNIQUE_IDENTIFIER_KEY), "");
  // Seeds the entry directly, since no device id is available here to fill it. Reading twice shows
  // that the stored value is kept and not replaced.
  IosAPI::SetKeychainValue(PlatformAPI::DEVICE_UNIQUE_IDENTIFIER_KEY, "ios-kept");
  EXPECT_EQ(PlatformAPI::GetDeviceUID(), "ios-kept");
  EXPECT_EQ(PlatformAPI::GetDeviceUID(), "ios-kept");
}

}  // namespace
}  // namespace tessera
