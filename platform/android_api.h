#pragma once
// AndroidAPI: calls into the app's Android plugin classes by class and
// method name with boxed arguments. On every platform other than Android
// each call does nothing and gives its neutral value (false, 0, nil), so
// callers never branch on the platform.
//
// On Android:
//   - GetJavaClass looks a class up; a failure is logged as an exception and
//     gives null.
//   - A call through a null class logs "Cannot find javaClass with " and the
//     method name (unless the caller asks for silence) and gives the neutral
//     value.
//   - An error raised by the plugin is logged as an exception and gives the
//     neutral value, or is rethrown when the caller asks for that (the
//     channel SDK's script operations).
//
// Static state, main thread only; cleared when the engine is torn down.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/android_java_class.h"

namespace tessera {

// How a plugin call treats a missing class and an error of the plugin.
struct AndroidCallOptions {
  bool logMissingClass = true;
  bool rethrowPluginErrors = false;
};

class AndroidAPI {
 public:
  static constexpr std::string_view DEVICE_UTILS_CLASS = "com.quillstead.android.commons.DeviceUtils";
  static constexpr std::string_view ASSETS_UTILS_CLASS = "com.quillstead.android.commons.AssetsUtils";
  static constexpr std::string_view WECHAT_TOOL_CLASS = "com.quillstead.android.commons.WechatTool";

  using CallOptions = AndroidCallOptions;

  static bool IsAndroid();

  // Binds the three device plugin classes (Android only).
  static void Setup();
  static const std::shared_ptr<AndroidJavaClass>& SDK_DeviceUtils();
  static const std::shared_ptr<AndroidJavaClass>& SDK_AssetsUtils();
  static const std::shared_ptr<AndroidJavaClass>& SDK_WechatTool();
  // Battery messages were requested and not cancelled since.
  static bool& _powerRegistered();

  // Class lookup by name; null off Android or when the lookup fails.
  static std::shared_ptr<AndroidJavaClass> GetJavaClass(std::string_view className);

  // Static calls. The typed forms give the neutral value for a result of
  // another type (logged).
  static JavaValue CallStatic(const std::shared_ptr<AndroidJavaClass>& javaClass, std::string_view method,
                              std::initializer_list<JavaValue> args = {}, CallOptions options = {});
  static JavaValue CallStaticArgs(const std::shared_ptr<AndroidJavaClass>& javaClass, std::string_view method,
                                  std::span<const JavaValue> args, CallOptions options = {});
  static bool CallStaticBool(const std::shared_ptr<AndroidJavaClass>& javaClass, std::string_view method,
                             std::initializer_list<JavaValue> args = {}, CallOptions options = {});
  static int32_t CallStaticInt(const std::shared_ptr<AndroidJavaClass>& javaClass, std::string_view method,
                               std::initializer_list<JavaValue> args = {}, CallOptions options = {});
  static int64_t CallStaticLong(const std::shared_ptr<AndroidJavaClass>& javaClass, std::string_view method,
                                std::initializer_list<JavaValue> args = {}, CallOptions options = {});
  static std::optional<std::string> CallStaticString(const std::shared_ptr<AndroidJavaClass>& javaClass,
                                                     std::string_view method,
                                                     std::initializer_list<JavaValue> args = {},
                                                     CallOptions options = {});

  // A call's result read as a type: the neutral value when it is another
  // type (a logged error: the plugin broke its contract).
  static bool AsBool(const JavaValue& value, std::string_view method);
  static int32_t AsInt(const JavaValue& value, std::string_view method);
  static int64_t AsLong(const JavaValue& value, std::string_view method);
  static std::optional<std::string> AsString(const JavaValue& value, std::string_view method);

  static void Reset();
};

}  // namespace tessera
