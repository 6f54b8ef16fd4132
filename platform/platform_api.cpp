/*
 * Gives the game one static front to device, clipboard, power and WeChat functions, and takes the
 * native side's answers back in. Outgoing calls go through AndroidAPI to one of two Java classes.
 * Incoming messages reach OnNativeMessage on the scene object made by Setup, which looks up the
 * handler by name; handlers then update the battery state, write to the log, or pass the message
 * to SPSDK or to one of two registered callbacks. Battery values and callbacks live in one shared
 * state that Reset restores.
 */
#include "platform/platform_api.h"

#include <charconv>
#include <ctime>
#include <map>
#include <random>

#include "logging/game_debug.h"
#include "engine/engine.h"
#include "io/md5_hashing.h"
#include "platform/android_api.h"
#include "platform/ios_api.h"
#include "platform/platform_reset.h"
#include "platform/sp_sdk.h"
#include "update/game_config.h"
#include "update/game_res_path.h"

namespace tessera {
namespace {

// Until the first power message arrives, the battery reads as full and not charging. The charging
// status is the number OnPower compares with the thousands of its value.
struct FacadeState {
  int chargingStatus = 2;
  int batteryLevel = 100;
  bool batteryCharging = false;
  PlatformAPI::TextInputListener textInput;
  PlatformAPI::ShareCallback share;
};

FacadeState& State() {
  EnlistPlatformState();
  static FacadeState state;
  return state;
}

const std::shared_ptr<AndroidJavaClass>& Device() { return AndroidAPI::SDK_DeviceUtils(); }
const std::shared_ptr<AndroidJavaClass>& Wechat() { return AndroidAPI::SDK_WechatTool(); }

// Builds the std::string explicitly, because a string_view does not convert to one by itself. The
// string also owns its characters, so it does not depend on the caller's buffer.
JavaValue Text(std::string_view s) { return std::string(s); }

// Owners' functions are called through a copy: one may replace itself.
void TextInput(std::string_view method, std::string_view argument) {
  if (auto listener = State().textInput) listener(method, argument);
}

// The WeChat results: their name and argument on the engine log, then the
// share callback. `secret` arguments (an authorisation code) are logged by
// length only.
void WeChatResult(std::string_view name, std::string_view argument, NotifyType kind, bool secret = false) {
  std::string shown = secret ? "(" + std::to_string(argument.size()) + " characters)" : std::string(argument);
  GameDebug::Log(std::string(name) + shown);
  if (auto share = State().share) share(kind, argument);
}

std::string LocalTimestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The format gives 14 digits, such as 20240131235959, and the terminator makes 15, so the text
  // fits.
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
  return text;
}

}  // namespace

int& PlatformAPI::BATTERY_STATUS_CHARGING() { return State().chargingStatus; }
int& PlatformAPI::batteryLevelOfAndroid() { return State().batteryLevel; }
bool& PlatformAPI::batteryChargingOfAndroid() { return State().batteryCharging; }

void PlatformAPI::Setup() {
  // Looking for the object first makes Setup repeatable: a second call adds no second receiver,
  // which would otherwise compete for the same messages. The object is kept across scene loads so
  // that messages still find it.
  if (!engine::SceneObject::Find(OBJECT_NAME)) {
    auto* receiver = engine::SceneObject::Create(std::string(OBJECT_NAME));
    receiver->DontDestroyOnLoad();
    receiver->AddComponent<PlatformAPI>();
  }
  AndroidAPI::Setup();
  // Hands over a function, not a path, so the Java side is asked when the path is wanted. No
  // answer becomes an empty string.
  GameResPath::SetInternalStoragePathSource([] { return GetAndroidInternalPersistencePath().value_or(""); });
}

void PlatformAPI::RegisterPower() {
  // The flag pairs registering with unregistering: a repeated RegisterPower does nothing until
  // UnregisterPower has cleared it, and the reverse holds there.
  if (!AndroidAPI::IsAndroid() || AndroidAPI::_powerRegistered()) return;
  AndroidAPI::CallStatic(Device(), "RegisterPower");
  AndroidAPI::_powerRegistered() = true;
}

void PlatformAPI::UnregisterPower() {
  if (!AndroidAPI::IsAndroid() || !AndroidAPI::_powerRegistered()) return;
  AndroidAPI::CallStatic(Device(), "UnregisterPower");
  AndroidAPI::_powerRegistered() = false;
}

void PlatformAPI::RestartGame() { AndroidAPI::CallStatic(Device(), "RestartGame", {int32_t(0)}); }

// These queries have no platform check of their own, so elsewhere the result is whatever
// AndroidAPI returns when it cannot make the call.
int64_t PlatformAPI::getFreeMemory() { return AndroidAPI::CallStaticLong(Device(), "getFreeMemory"); }
int64_t PlatformAPI::getTotalMemory() { return AndroidAPI::CallStaticLong(Device(), "getTotalMemory"); }
int64_t PlatformAPI::getExternalStorageAvailable() {
  return AndroidAPI::CallStaticLong(Device(), "getExternalStorageAvailable");
}
std::optional<std::string> PlatformAPI::getNetworkType() {
  return AndroidAPI::CallStaticString(Device(), "getNetworkType");
}
int PlatformAPI::getWifiSignal() { return AndroidAPI::CallStaticInt(Device(), "getWifiSignal"); }
std::optional<std::string> PlatformAPI::getLocalMacAddress() {
  return AndroidAPI::CallStaticString(Device(), "getLocalMacAddress");
}
std::optional<std::string> PlatformAPI::getStorageInfos() {
  GameDebug::Log("PlatformAPI.getStorageInfos");
  return AndroidAPI::CallStaticString(Device(), "getStorageInfos");
}
std::optional<std::string> PlatformAPI::GetAndroidInternalPersistencePath() {
  return AndroidAPI::CallStaticString(Device(), "GetInternalPersistencePath");
}

std::string PlatformAPI::GetDeviceUID() {
  std::string uid;
  if (IosAPI::IsIos()) {
    // On iOS a stored id wins over the one SPSDK reports, so the id stays the same once saved,
    // even if SPSDK later gives another.
    uid = IosAPI::GetKeychainValue(DEVICE_UNIQUE_IDENTIFIER_KEY);
    if (uid.empty()) {
      uid = SPSDK::GetDeviceId();
      // An empty id is not saved, so the next call asks SPSDK again instead of being stuck with
      // nothing.
      if (!uid.empty()) IosAPI::SetKeychainValue(DEVICE_UNIQUE_IDENTIFIER_KEY, uid);
    }
  } else {
    uid = SPSDK::GetDeviceId();
  }
  GameDebug::Log("GetDeviceUID: " + uid);
  return uid;
}

int PlatformAPI::getScreenBrightness() { return AndroidAPI::CallStaticInt(Device(), "getScreenBrightness"); }
void PlatformAPI::setBrightness(int brightness) {
  AndroidAPI::CallStatic(Device(), "setBrightness", {int32_t(brightness)});
}
void PlatformAPI::SetClipBoardText(std::string_view text) {
  AndroidAPI::CallStatic(Device(), "SetClipBoardText", {Text(text)});
}
std::optional<std::string> PlatformAPI::GetClipBoardText() {
  return AndroidAPI::CallStaticString(Device(), "GetClipBoardText");
}

void PlatformAPI::ShareWebPage(int sendtype, std::string_view weburl, std::string_view imgurl, std::string_view title,
                               std::string_view description) {
  AndroidAPI::CallStatic(Wechat(), "ShareWebPage",
                         {int32_t(sendtype), Text(weburl), Text(imgurl), Text(title), Text(description)});
}
void PlatformAPI::ShareImage(int sendtype, std::string_view imgurl) {
  AndroidAPI::CallStatic(Wechat(), "ShareImage", {int32_t(sendtype), Text(imgurl)});
}
void PlatformAPI::ShareText(int sendtype, std::string_view text) {
  AndroidAPI::CallStatic(Wechat(), "ShareText", {int32_t(sendtype), Text(text)});
}
void PlatformAPI::RegisterToWechat(std::string_view appid) {
  AndroidAPI::CallStatic(Wechat(), "RegisterToWechat", {Text(appid)});
}
void PlatformAPI::GetWeChatAuthCode() { AndroidAPI::CallStatic(Wechat(), "GetWeChatAuthCode"); }

std::string PlatformAPI::QrSignature(std::string_view appid, std::string_view noncestr, std::string_view sdkticket,
                                     std::string_view timestamp) {
  // The hash covers these exact bytes, so the names, their alphabetical order and the separators
  // must stay as they are. Values go in unescaped: "a", "1", "t" and "2" give
  // appid=a&noncestr=1&sdk_ticket=t&timestamp=2.
  std::string request = "appid=" + std::string(appid) + "&noncestr=" + std::string(noncestr) +
                        "&sdk_ticket=" + std::string(sdkticket) + "&timestamp=" + std::string(timestamp);
  return MD5Hashing::Sha1Signature(request);
}

void PlatformAPI::GetWeChatQRImage(std::string_view sdkticket) {
  if (!AndroidAPI::IsAndroid()) return;
  std::mt19937 random(std::random_device{}());
  std::string noncestr;
  // Makes eight decimal digits; the sum is cast back to char so that the digit itself is appended,
  // not its character code.
  for (int i = 0; i < 8; ++i) noncestr += char('0' + random() % 10);
  std::string timestamp = LocalTimestamp();
  std::string signature = QrSignature(GameConfig::WeChatAppId(), noncestr, sdkticket, timestamp);
  // The nonce and timestamp passed on must be the ones just signed, or the signature would not
  // match them. The ticket is not sent to the Java class; it only enters the signature.
  AndroidAPI::CallStatic(Wechat(), "GetWeChatQRImage", {noncestr, timestamp, signature});
}

void PlatformAPI::OnPower(std::string_view value) {
  int number = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  // from_chars stops at the first character it cannot use and still reports success, so the end is
  // checked as well: "2085x" counts as 0, like empty or overflowing text. Zero then reads as level
  // 0.
  if (ec != std::errc() || end != value.data() + value.size()) number = 0;
  // The status is in the thousands and the level in the rest. With the default status 2, "2085"
  // gives 2085 / 1000 = 2, charging, at level 85, while "3100" gives 3, not charging, at level
  // 100.
  State().batteryCharging = number / 1000 == State().chargingStatus;
  State().batteryLevel = number % 1000;
}

void PlatformAPI::OnSdkCallback(std::string_view json) { SPSDK::OnSdkCallback(json); }

// The result ends in the log; no callback hears of it.
void PlatformAPI::OnXGRegisterResult(std::string_view result) {
  GameDebug::Log("OnXGRegisterResult json={'type':'XGRegisterResult','code':0,'data':'" + std::string(result) + "'}");
}

void PlatformAPI::OnXGRegisterWithAccountResult(std::string_view result) {
  GameDebug::Log("OnXGRegisterWithAccountResult json={'type':'XGRegisterWithAccountResult','code':0,'data':'" +
                 std::string(result) + "'}");
}

void PlatformAPI::OnXinGeCallback(std::string_view json) { GameDebug::Log("OnXinGeCallback data = " + std::string(json)); }

void PlatformAPI::OnInputTextChanged(std::string_view text) { TextInput("OnInputTextChanged", text); }
// The return key and the two dialog events carry no data, so their argument is dropped and the
// listener gets an empty one. Text and height are passed on as received.
void PlatformAPI::OnInputReturn(std::string_view) { TextInput("OnInputReturn", {}); }
void PlatformAPI::OnEditDialogShow(std::string_view) { TextInput("OnEditDialogShow", {}); }
void PlatformAPI::OnEditDialogHide(std::string_view) { TextInput("OnEditDialogHide", {}); }
void PlatformAPI::OnSoftInputHeight(std::string_view height) { TextInput("OnSoftInputHeight", height); }

void PlatformAPI::WeChatShareHandler(std::string_view message) {
  // WeChatAuthFinish reports the same kind, so a callback cannot tell the two apart by kind alone.
  WeChatResult("WeChatShareHandler", message, NotifyType::msg);
}
void PlatformAPI::WeChatShareSuccess(std::string_view message) {
  WeChatResult("WeChatShareSuccess", message, NotifyType::Share);
}
void PlatformAPI::WeChatAuthFinish(std::string_view message) {
  WeChatResult("WeChatAuthFinish", message, NotifyType::msg);
}
void PlatformAPI::WeChatAuthSuccess(std::string_view code) {
  // The flag only shortens the log line; the share callback still receives the whole code.
  WeChatResult("WeChatAuthSuccess", code, NotifyType::Auth, true);
}
void PlatformAPI::WeChatQRImageDownloadFinish(std::string_view result) {
  WeChatResult("WeChatQRImageDownloadFinish", result, NotifyType::Qr);
}

// Replaces any earlier listener. An empty function switches delivery off, since both callbacks are
// tested before they are called.
void PlatformAPI::SetTextInputListener(TextInputListener listener) { State().textInput = std::move(listener); }
void PlatformAPI::SetShareCallback(ShareCallback callback) { State().share = std::move(callback); }

bool PlatformAPI::OnNativeMessage(std::string_view method, std::string_view argument) {
  using Handler = void (*)(std::string_view);
  // The keys are views of string literals, which last as long as the program, so the map can keep
  // them without copies. A new native method needs an entry here, or its messages are refused.
  static const std::map<std::string_view, Handler> handlers = {
      {"OnPower", &OnPower},
      {"OnSdkCallback", &OnSdkCallback},
      {"OnXGRegisterResult", &OnXGRegisterResult},
      {"OnXGRegisterWithAccountResult", &OnXGRegisterWithAccountResult},
      {"OnXinGeCallback", &OnXinGeCallback},
      {"OnInputTextChanged", &OnInputTextChanged},
      {"OnInputReturn", &OnInputReturn},
      {"OnEditDialogShow", &OnEditDialogShow},
      {"OnEditDialogHide", &OnEditDialogHide},
      {"OnSoftInputHeight", &OnSoftInputHeight},
      {"WeChatShareHandler", &WeChatShareHandler},
      {"WeChatShareSuccess", &WeChatShareSuccess},
      {"WeChatAuthFinish", &WeChatAuthFinish},
      {"WeChatAuthSuccess", &WeChatAuthSuccess},
      {"WeChatQRImageDownloadFinish", &WeChatQRImageDownloadFinish},
  };
  auto it = handlers.find(method);
  // False lets NativeMessages::Deliver try the object's other receivers and warn if none accepts.
  if (it == handlers.end()) return false;
  it->second(argument);
  return true;
}

// Assigning a fresh state brings back status 2, level 100 and not charging, and drops both
// callbacks. The receiver object and the power registration flag are not part of it and stay as
// they were.
void PlatformAPI::Reset() { State() = {}; }

}  // namespace tessera
