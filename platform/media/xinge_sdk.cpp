/*
 * Routes each push operation to the iOS, Android or desktop side and records what was asked. An
 * operation first passes through Begin, which logs it and picks the side, then calls the Android
 * plugin if that is the side, and leaves a record through Note. Setup has to come first on
 * Android, because it alone binds the plugin class that the other operations use.
 */
#include "platform/media/xinge_sdk.h"

#include <memory>

#include "engine/core/per_engine.h"
#include "logging/game_debug.h"
#include "engine/engine.h"
#include "platform/android_api.h"
#include "platform/ios_api.h"
#include "platform/media/media_settings.h"
#include "platform/media/sdk_calls.h"

namespace tessera {
namespace {

// Kept through PerEngine instead of a plain static, so the binding belongs to an engine rather
// than to the process.
struct PluginSlot {
  std::shared_ptr<AndroidJavaClass> plugin;
};

std::shared_ptr<AndroidJavaClass>& Plugin() { return engine::PerEngine<PluginSlot>().plugin; }

enum class Side { Ios, Android, None };

// Logs before looking at the platform, so even a call that goes no further leaves a line.
Side Begin(std::string_view what) {
  GameDebug::Log("XinGeSdk:" + std::string(what));
  if (IosAPI::IsIos()) return Side::Ios;
  return AndroidAPI::IsAndroid() ? Side::Android : Side::None;
}

// The call as the SDK side received it; the desktop records what it was asked.
void Note(Side side, std::string call) {
  const char* prefix = side == Side::Ios ? "XinGeIOSSdk." : side == Side::Android ? "XinGeAndroidSdk." : "XinGeSdk.";
  SdkCalls::Record(prefix + std::move(call));
}

// Reduces a credential to whether it is present, which keeps its value out of the call record.
const char* SetOrUnset(const std::string& credential) { return credential.empty() ? "unset" : "set"; }

}  // namespace

void XinGeSdk::Setup() {
  Side side = Begin("Setup");
  if (side == Side::None) return Note(side, "Setup()");
  const PushSettings& push = MediaSettings::Push();
  if (side == Side::Ios) return Note(side, std::string("Setup(accessId=") + SetOrUnset(push.iosAccessId) + ")");
  Plugin() = AndroidAPI::GetJavaClass(XinGeAndroidSdk);
  // The plugin receives both id and key, while the record below mentions only the id, as "set" or
  // "unset".
  AndroidAPI::CallStatic(Plugin(), "Setup", {push.androidAccessId, push.androidAccessKey});
  Note(side, std::string("Setup(accessId=") + SetOrUnset(push.androidAccessId) + ")");
}

void XinGeSdk::EnableDebug(bool enabled) {
  Side side = Begin("EnableDebug");
  if (side == Side::Android) AndroidAPI::CallStatic(Plugin(), "enableDebug", {enabled});
  Note(side, std::string("enableDebug(") + (enabled ? "true" : "false") + ")");
}

void XinGeSdk::Register() {
  Side side = Begin("Register");
  if (side == Side::Android) AndroidAPI::CallStatic(Plugin(), "RegisterPush");
  Note(side, "RegisterPush()");
}

std::string XinGeSdk::RegisterWithAccount(std::string_view account) {
  Side side = Begin("RegisterWithAccount");
  // Recorded ahead of the returns below, so that all three sides leave a record.
  Note(side, "RegisterPushWithAccount(" + std::string(account) + ")");
  if (side == Side::None) return "null";
  if (side == Side::Ios) return "";
  // If the plugin yields no string, the caller gets the same "null" as on the desktop.
  return AndroidAPI::CallStaticString(Plugin(), "RegisterPushWithAccount", {std::string(account)}).value_or("null");
}

void XinGeSdk::SetTag(std::string_view tag) {
  Side side = Begin("SetTag " + std::string(tag));
  if (side == Side::Android) AndroidAPI::CallStatic(Plugin(), "SetTag", {std::string(tag)});
  Note(side, "SetTag(" + std::string(tag) + ")");
}

void XinGeSdk::DeleteTag(std::string_view tag) {
  Side side = Begin("DeleteTag " + std::string(tag));
  if (side == Side::Android) AndroidAPI::CallStatic(Plugin(), "DeleteTag", {std::string(tag)});
  Note(side, "DeleteTag(" + std::string(tag) + ")");
}

}  // namespace tessera
