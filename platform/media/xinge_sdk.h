#pragma once
// XinGeSdk: push notifications. Each operation writes "XinGeSdk:" and its
// name (and the tag, for the tag operations) to the debug log, then calls
// the iOS side on iOS (no native side here: nothing, and the empty string
// for RegisterWithAccount), the Android plugin "com.quillstead.xinge.XinGeBridge"
// on Android (bound at Setup, with the Android access id and key), and
// nothing elsewhere ("null" from RegisterWithAccount). Calls that reach a
// side are recorded (SdkCalls). Static, main thread only.

#include <string>
#include <string_view>

namespace tessera {

class XinGeSdk {
 public:
  static constexpr std::string_view XinGeAndroidSdk = "com.quillstead.xinge.XinGeBridge";

  static void Setup();
  static void EnableDebug(bool enabled);
  static void Register();
  static std::string RegisterWithAccount(std::string_view account);
  static void SetTag(std::string_view tag);
  static void DeleteTag(std::string_view tag);
};

}  // namespace tessera
