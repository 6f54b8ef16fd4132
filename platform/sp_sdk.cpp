#include "platform/sp_sdk.h"

#include "logging/game_debug.h"
#include "io/json_helper.h"
#include "platform/android_api.h"
#include "platform/platform_reset.h"
#include "update/game_setting.h"
#include "update/game_version.h"
#include "update/json_record.h"

namespace tessera {
namespace {

// lookedUp is separate from plugin because a null plugin has two meanings: not looked up yet, or
// looked up and not found.
struct BridgeState {
  bool lookedUp = false;
  std::shared_ptr<AndroidJavaClass> plugin;
  lua::ScriptFunction callback;
};

BridgeState& State() {
  EnlistPlatformState();
  static BridgeState state;
  return state;
}

// Gives the cached plugin class, or null off Android and when the class is missing. The callers
// pass that null on to AndroidAPI, which then gives the neutral value.
const std::shared_ptr<AndroidJavaClass>& Plugin() {
  auto& s = State();
  if (!s.lookedUp && AndroidAPI::IsAndroid()) {
    // Set before the lookup, so a class that is not found is not searched for again on each call;
    // Reset allows a new attempt.
    s.lookedUp = true;
    s.plugin = AndroidAPI::GetJavaClass(SPSDK::PLUGIN_CLASS);
  }
  return s.plugin;
}

// The choice of option set is part of each operation's contract. With kScript a plugin error
// leaves the function as an exception, so C++ callers such as CurrentBuildIdentity must be ready
// to catch it.
constexpr AndroidAPI::CallOptions kScript{.logMissingClass = false, .rethrowPluginErrors = true};
constexpr AndroidAPI::CallOptions kNotify{.logMissingClass = true, .rethrowPluginErrors = false};
constexpr AndroidAPI::CallOptions kQuiet{.logMissingClass = false, .rethrowPluginErrors = false};

void Call(std::string_view method, std::initializer_list<JavaValue> args = {}) {
  AndroidAPI::CallStatic(Plugin(), method, args, kScript);
}
std::optional<std::string> CallString(std::string_view method, std::initializer_list<JavaValue> args = {},
                                      AndroidAPI::CallOptions options = kScript) {
  return AndroidAPI::CallStaticString(Plugin(), method, args, options);
}
bool CallBool(std::string_view method) { return AndroidAPI::CallStaticBool(Plugin(), method, {}, kScript); }
// Copies the view into an owned string, so the argument does not depend on the caller's buffer.
JavaValue Text(std::string_view s) { return std::string(s); }

struct SdkCallbackInfo {
  std::string type;
  int64_t code = 0;
  std::string data;
  TESSERA_JSON_FIELDS(type, code, data)
};

// The result as it goes to the log: type and code, the data by length only.
std::string LoggedForm(std::string_view json) {
  if (json.empty()) return {};
  // Text that cannot be read as a record is logged by its size alone, since its content might be
  // just as private as a readable result's data.
  auto info = ReadJsonRecord<SdkCallbackInfo>(json);
  if (!info) return "(" + std::to_string(json.size()) + " characters)";
  return "{\"type\":" + JsonHelper::ToJson(info->type) + ",\"code\":" + std::to_string(info->code) + ",\"data\":(" +
         std::to_string(info->data.size()) + " characters)}";
}

}  // namespace

void SPSDK::EngineInitFinish() { AndroidAPI::CallStatic(Plugin(), "EngineInitFinish", {}, kNotify); }
void SPSDK::Setup() { AndroidAPI::CallStatic(Plugin(), "AfterInit", {}, kNotify); }
void SPSDK::startPlayCG(int timeMS) { AndroidAPI::CallStatic(Plugin(), "startPlayCG", {int32_t(timeMS)}, kQuiet); }

void SPSDK::Init() { Call("Init"); }
void SPSDK::Login() { Call("Login"); }
void SPSDK::Bind() { Call("Bind"); }
void SPSDK::Exit() { Call("Exit"); }
// The 0 is fixed and says nothing about the outcome. A plugin error leaves through Call as an
// exception before the return is reached.
int SPSDK::Logout() {
  Call("Logout");
  return 0;
}
int SPSDK::DoExiter() {
  Call("DoExiter");
  return 0;
}
void SPSDK::Regster(std::string_view account, std::string_view uid) { Call("Regster", {Text(account), Text(uid)}); }
void SPSDK::UpdateUserInfo(std::string_view uid) { Call("UpdateUserInfo", {Text(uid)}); }
void SPSDK::SubmitRoleData(std::string_view roleJson) { Call("SubmitRoleData", {Text(roleJson)}); }
void SPSDK::GainGameCoin(std::string_view jsonStr) { Call("GainGameCoin", {Text(jsonStr)}); }
void SPSDK::ConsumeGameCoin(std::string_view jsonStr) { Call("ConsumeGameCoin", {Text(jsonStr)}); }
std::optional<std::string> SPSDK::GetChannelId() { return CallString("GetChannelId"); }
std::optional<std::string> SPSDK::GetSubChannelId() { return CallString("GetSubChannelId"); }
std::optional<std::string> SPSDK::GetMutilPackageId() { return CallString("GetMutilPackageId"); }
std::optional<std::string> SPSDK::GetAppName() { return CallString("GetAppName"); }
bool SPSDK::IsSupportLogout() { return CallBool("IsSupportLogout"); }
bool SPSDK::IsSupportUserCenter() { return CallBool("IsSupportUserCenter"); }
bool SPSDK::IsSupportBBS() { return CallBool("IsSupportBBS"); }
bool SPSDK::IsSupportShowOrHideToolbar() { return CallBool("IsSupportShowOrHideToolbar"); }
bool SPSDK::IsSupportService() { return CallBool("IsSupportService"); }
void SPSDK::EnterUserCenter() { Call("EnterUserCenter"); }
void SPSDK::EnterSdkBBS() { Call("EnterSdkBBS"); }
void SPSDK::ShowFloatToolBar() { Call("ShowFloatToolBar"); }
void SPSDK::HideFloatToolBar() { Call("HideFloatToolBar"); }
void SPSDK::OpenService(std::string_view json) { Call("OpenService", {Text(json)}); }
void SPSDK::DoPay(std::string_view json) { Call("DoPay", {Text(json)}); }
std::optional<std::string> SPSDK::GetChannelConfig(std::string_view key) {
  return CallString("GetChannelConfig", {Text(key)});
}

std::optional<std::string> SPSDK::GetGameType() {
  auto fromChannel = GetChannelConfig("GameType");
  // An empty channel value counts as absent, so both a missing key and "" fall through to the
  // build settings. Without loaded settings the answer is nullopt.
  if (fromChannel && !fromChannel->empty()) return fromChannel;
  if (GameSetting::_gameSettingData) return GameSetting::_gameSettingData->gameType;
  return std::nullopt;
}

void SPSDK::SetCallback(lua::ScriptFunction callback) {
  auto& s = State();
  // The old function is released explicitly before the new one is moved in, so replacing a
  // callback does not keep the previous Lua function referenced.
  s.callback.Dispose();
  s.callback = std::move(callback);
}

void SPSDK::OnSdkCallback(std::string_view json) {
  GameDebug::Log("OnSdkCallback " + LoggedForm(json));
  auto& callback = State().callback;
  if (json.empty() || !callback) return;
  callback.Call(json);
}

// The generic calls use kNotify, so a wrong class path shows up in the log and a plugin error is
// not thrown.
void SPSDK::CallStatic(std::string_view classPath, std::string_view methodName, std::span<const JavaValue> args) {
  AndroidAPI::CallStaticArgs(AndroidAPI::GetJavaClass(classPath), methodName, args, kNotify);
}
int32_t SPSDK::CallStaticInt(std::string_view classPath, std::string_view methodName, std::span<const JavaValue> args) {
  // The method name is passed a second time so that a result of the wrong type can be logged with
  // the name of the method that gave it.
  return AndroidAPI::AsInt(AndroidAPI::CallStaticArgs(AndroidAPI::GetJavaClass(classPath), methodName, args, kNotify),
                           methodName);
}
std::optional<std::string> SPSDK::CallStaticString(std::string_view classPath, std::string_view methodName,
                                                   std::span<const JavaValue> args) {
  return AndroidAPI::AsString(
      AndroidAPI::CallStaticArgs(AndroidAPI::GetJavaClass(classPath), methodName, args, kNotify), methodName);
}
bool SPSDK::CallStaticBool(std::string_view classPath, std::string_view methodName, std::span<const JavaValue> args) {
  return AndroidAPI::AsBool(AndroidAPI::CallStaticArgs(AndroidAPI::GetJavaClass(classPath), methodName, args, kNotify),
                            methodName);
}
int64_t SPSDK::CallStaticLong(std::string_view classPath, std::string_view methodName, std::span<const JavaValue> args) {
  return AndroidAPI::AsLong(AndroidAPI::CallStaticArgs(AndroidAPI::GetJavaClass(classPath), methodName, args, kNotify),
                            methodName);
}

// Codes keep their position, including unknown and empty ones, because the caller pairs the kinds
// with arguments by index. "s_i_x" gives String, Int, Nil, and "s_" gives String, Nil.
std::vector<SPSDK::ArgKind> SPSDK::SignatureKinds(std::string_view signature) {
  std::vector<ArgKind> kinds;
  // Without this exit the loop would read "" as one empty code and give a single Nil instead of no
  // arguments.
  if (signature.empty()) return kinds;
  for (size_t start = 0;;) {
    size_t sep = signature.find('_', start);
    std::string_view code = signature.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
    kinds.push_back(code == "s" ? ArgKind::String : code == "i" ? ArgKind::Int : ArgKind::Nil);
    if (sep == std::string_view::npos) return kinds;
    // After a trailing "_" start equals the length, which find and substr both accept; the last
    // code is then empty.
    start = sep + 1;
  }
}

std::string SPSDK::GetDeviceId() {
  auto utils = AndroidAPI::GetJavaClass(AndroidAPI::DEVICE_UTILS_CLASS);
  return AndroidAPI::CallStaticString(utils, "GetDeviceId", {}, kQuiet).value_or("");
}

BuildIdentity SPSDK::CurrentBuildIdentity() {
  BuildIdentity build;
  // The first error ends the block and keeps what was already filled in. If GetSubChannelId
  // throws, channel is set while subChannel and gameType keep their defaults. The revision is read
  // outside the block, so it is filled in either way.
  try {
    build.channel = GetChannelId().value_or("");
    build.subChannel = GetSubChannelId().value_or("");
    build.gameType = GetGameType().value_or("");
  } catch (const std::exception& e) {
    GameDebug::LogException(e);
  }
  build.svnVersion = GameVersion::packageSvnVersion();
  return build;
}

void SPSDK::Reset() {
  auto& s = State();
  s.callback.Dispose();
  // Clears lookedUp along with the class, so the next use after a teardown looks the plugin up
  // again.
  s = BridgeState{};
}

}  // namespace tessera
