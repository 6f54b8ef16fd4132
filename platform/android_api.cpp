#include "platform/android_api.h"

#include "logging/game_debug.h"
#include "engine/engine.h"
#include "platform/platform_reset.h"

namespace tessera {
namespace {

struct AndroidState {
  std::shared_ptr<AndroidJavaClass> deviceUtils;
  std::shared_ptr<AndroidJavaClass> assetsUtils;
  std::shared_ptr<AndroidJavaClass> wechatTool;
  bool powerRegistered = false;
};

AndroidState& State() {
  EnlistPlatformState();
  static AndroidState state;
  return state;
}

}  // namespace

// With no current engine the answer is false, so calls made before start-up or after tear-down do
// nothing.
bool AndroidAPI::IsAndroid() {
  auto* engine = engine::Engine::TryCurrent();
  return engine && engine->application().platform() == engine::RuntimePlatform::Android;
}

// A class that cannot be found leaves its handle null. Setup still goes on to the others, and
// calls through the null handle give neutral values.
void AndroidAPI::Setup() {
  if (!IsAndroid()) return;
  auto& s = State();
  s.deviceUtils = GetJavaClass(DEVICE_UTILS_CLASS);
  s.assetsUtils = GetJavaClass(ASSETS_UTILS_CLASS);
  s.wechatTool = GetJavaClass(WECHAT_TOOL_CLASS);
}

// These return references to the stored handles, so a later Setup or Reset changes what the caller
// sees. Copy the shared_ptr to keep a class across a reset.
const std::shared_ptr<AndroidJavaClass>& AndroidAPI::SDK_DeviceUtils() { return State().deviceUtils; }
const std::shared_ptr<AndroidJavaClass>& AndroidAPI::SDK_AssetsUtils() { return State().assetsUtils; }
const std::shared_ptr<AndroidJavaClass>& AndroidAPI::SDK_WechatTool() { return State().wechatTool; }
bool& AndroidAPI::_powerRegistered() { return State().powerRegistered; }

std::shared_ptr<AndroidJavaClass> AndroidAPI::GetJavaClass(std::string_view className) {
  if (!IsAndroid()) return nullptr;
  try {
    return AndroidJavaRuntime::FindClass(className);
  } catch (const std::exception& e) {
    GameDebug::LogException(e);
    return nullptr;
  }
}

JavaValue AndroidAPI::CallStaticArgs(const std::shared_ptr<AndroidJavaClass>& javaClass, std::string_view method,
                                     std::span<const JavaValue> args, CallOptions options) {
  if (!IsAndroid()) return {};
  // The platform check comes first, so a null class off Android is not logged as missing.
  if (!javaClass) {
    if (options.logMissingClass) GameDebug::LogError("Cannot find javaClass with " + std::string(method));
    return {};
  }
  try {
    return javaClass->CallStatic(method, args);
  } catch (const std::exception& e) {
    // A bare throw passes on the original exception with its own type, which throwing e would
    // slice to std::exception.
    if (options.rethrowPluginErrors) throw;
    GameDebug::LogException(e);
    return {};
  }
}

JavaValue AndroidAPI::CallStatic(const std::shared_ptr<AndroidJavaClass>& javaClass, std::string_view method,
                                 std::initializer_list<JavaValue> args, CallOptions options) {
  // The span points into the list's temporary array, which outlives this call. Nothing may keep
  // the span afterwards.
  return CallStaticArgs(javaClass, method, std::span(args.begin(), args.size()), options);
}

namespace {

void WrongType(std::string_view method, const char* expected) {
  GameDebug::LogError("AndroidAPI: " + std::string(method) + " did not return " + expected);
}

}  // namespace

bool AndroidAPI::AsBool(const JavaValue& value, std::string_view method) {
  if (auto* b = std::get_if<bool>(&value)) return *b;
  // Null is not reported as a wrong type: it is also what a failed call returns, and that failure
  // has had its own handling.
  if (!std::holds_alternative<std::monostate>(value)) WrongType(method, "a boolean");
  return false;
}

int32_t AndroidAPI::AsInt(const JavaValue& value, std::string_view method) {
  // A long is not narrowed, even when it would fit: an int64_t of 7 is logged and gives 0.
  if (auto* i = std::get_if<int32_t>(&value)) return *i;
  if (!std::holds_alternative<std::monostate>(value)) WrongType(method, "an int");
  return 0;
}

int64_t AndroidAPI::AsLong(const JavaValue& value, std::string_view method) {
  if (auto* l = std::get_if<int64_t>(&value)) return *l;
  // An int widens without loss, so an int32_t of 7 is accepted here and gives 7.
  if (auto* i = std::get_if<int32_t>(&value)) return *i;
  if (!std::holds_alternative<std::monostate>(value)) WrongType(method, "a long");
  return 0;
}

std::optional<std::string> AndroidAPI::AsString(const JavaValue& value, std::string_view method) {
  if (auto* s = std::get_if<std::string>(&value)) return *s;
  if (!std::holds_alternative<std::monostate>(value)) WrongType(method, "a string");
  // nullopt keeps "no string" apart from an empty string the plugin really returned.
  return std::nullopt;
}

bool AndroidAPI::CallStaticBool(const std::shared_ptr<AndroidJavaClass>& javaClass, std::string_view method,
                                std::initializer_list<JavaValue> args, CallOptions options) {
  return AsBool(CallStatic(javaClass, method, args, options), method);
}

int32_t AndroidAPI::CallStaticInt(const std::shared_ptr<AndroidJavaClass>& javaClass, std::string_view method,
                                  std::initializer_list<JavaValue> args, CallOptions options) {
  return AsInt(CallStatic(javaClass, method, args, options), method);
}

int64_t AndroidAPI::CallStaticLong(const std::shared_ptr<AndroidJavaClass>& javaClass, std::string_view method,
                                   std::initializer_list<JavaValue> args, CallOptions options) {
  return AsLong(CallStatic(javaClass, method, args, options), method);
}

std::optional<std::string> AndroidAPI::CallStaticString(const std::shared_ptr<AndroidJavaClass>& javaClass,
                                                        std::string_view method,
                                                        std::initializer_list<JavaValue> args, CallOptions options) {
  return AsString(CallStatic(javaClass, method, args, options), method);
}

// Replacing the whole struct releases the three handles and clears the battery flag together, and
// covers fields added later.
void AndroidAPI::Reset() { State() = {}; }

}  // namespace tessera
