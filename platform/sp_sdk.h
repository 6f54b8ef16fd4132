#pragma once
// SPSDK: the bridge to the distribution channel's SDK plugin class
// "com.quillstead.vq.WRSDKPlugin" (login, account binding, role reports,
// user centre, forum, toolbar, customer service, payment, exit, channel ids
// and configuration), and a way for scripts to call any static method of
// any plugin class by name.
//
// Every asynchronous SDK result arrives as one JSON text ({"type", "code",
// "data"}) through the platform facade's OnSdkCallback message and is handed
// to the scripts' callback unparsed.
//
// Off Android, and on Android when the plugin class is missing, every
// operation does nothing and gives its neutral value (0 for Logout and
// DoExiter). An error of the plugin inside one of the script operations
// (Init to GetChannelConfig) is thrown to the caller (the script gets it as
// a Lua error); inside the notifications and the generic calls it is logged
// and gives the neutral value.
//
// Static state, main thread only; cleared when the engine is torn down.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lua/script_function.h"
#include "platform/android_java_class.h"
#include "update/static_config.h"

namespace tessera {

class SPSDK {
 public:
  static constexpr std::string_view PLUGIN_CLASS = "com.quillstead.vq.WRSDKPlugin";

  // Notifications of the framework.
  static void EngineInitFinish();  // the launcher has started
  static void Setup();             // the Lua host is up: plugin method AfterInit
  static void startPlayCG(int timeMS);

  // Script operations.
  static void Init();
  static void Login();
  static void Bind();
  static void Exit();
  static int Logout();
  static int DoExiter();
  static void Regster(std::string_view account, std::string_view uid);
  static void UpdateUserInfo(std::string_view uid);
  static void SubmitRoleData(std::string_view roleJson);
  static void GainGameCoin(std::string_view jsonStr);
  static void ConsumeGameCoin(std::string_view jsonStr);
  static std::optional<std::string> GetChannelId();
  static std::optional<std::string> GetSubChannelId();
  static std::optional<std::string> GetMutilPackageId();
  static std::optional<std::string> GetAppName();
  static bool IsSupportLogout();
  static bool IsSupportUserCenter();
  static bool IsSupportBBS();
  static bool IsSupportShowOrHideToolbar();
  static bool IsSupportService();
  static void EnterUserCenter();
  static void EnterSdkBBS();
  static void ShowFloatToolBar();
  static void HideFloatToolBar();
  static void OpenService(std::string_view json);
  static void DoPay(std::string_view json);
  static std::optional<std::string> GetChannelConfig(std::string_view key);
  // The channel configuration's "GameType", or the build settings' gameType
  // when the channel has none.
  static std::optional<std::string> GetGameType();

  // Replaces the scripts' SDK callback (the old one is released first);
  // an empty function clears it.
  static void SetCallback(lua::ScriptFunction callback);
  // Delivers a result as if it came from the plugin: logged, then passed to
  // the callback unless it is empty or no callback is set. The log line
  // keeps the result's type and code but not its data (login and payment
  // results carry session tokens and order details).
  static void OnSdkCallback(std::string_view json);

  // Generic static calls: the class is looked up on every call.
  static void CallStatic(std::string_view classPath, std::string_view methodName, std::span<const JavaValue> args);
  static int32_t CallStaticInt(std::string_view classPath, std::string_view methodName, std::span<const JavaValue> args);
  static std::optional<std::string> CallStaticString(std::string_view classPath, std::string_view methodName,
                                                     std::span<const JavaValue> args);
  static bool CallStaticBool(std::string_view classPath, std::string_view methodName, std::span<const JavaValue> args);
  static int64_t CallStaticLong(std::string_view classPath, std::string_view methodName, std::span<const JavaValue> args);

  // The argument kinds of a generic call's signature: "" none, otherwise
  // one per "_"-separated code: "s" a string, "i" an int, anything else nil.
  enum class ArgKind { String, Int, Nil };
  static std::vector<ArgKind> SignatureKinds(std::string_view signature);

  // The device identifier of the device utilities; "" when there is none
  // (an error is logged).
  static std::string GetDeviceId();

  // What the update blacklist matches this build by (channel ids, game type,
  // the package's source revision). Plugin errors are logged, not thrown.
  static BuildIdentity CurrentBuildIdentity();

  static void Reset();
};

}  // namespace tessera
