/*
 * Publishes PlatformAPI to Lua as a class of static functions and properties, so a script call
 * runs the same C++ function that native callers use. There is no constructor here: the receiver
 * component is created by Setup, and scripts work through the class alone. Because the message
 * handlers are published too, a script can imitate a native message, for example by calling
 * OnPower with a battery text. SetTextInputListener, SetShareCallback, QrSignature and Reset are
 * left out, which keeps message routing and teardown in C++ hands.
 */
#include "lua/lua_binding.h"
#include "platform/platform_api.h"
#include "platform/platform_lua.h"
#include "platform/sp_sdk.h"

namespace tessera {

// Registers both script classes on one Lua state. The two registrations touch different class
// names, so neither depends on the other having run first.
void RegisterPlatformBindings(lua::LuaState& state) {
  RegisterPlatformAPI(state);
  RegisterSPSDK(state);
}

// A function pointer loses its default arguments, so OnInputReturn, OnEditDialogShow and
// OnEditDialogHide go through lambdas. The optional parameter lets a script pass a text or
// nothing, and the value is dropped either way.
void RegisterPlatformAPI(lua::LuaState& state) {
  using P = PlatformAPI;
  using Unused = std::optional<std::string_view>;
  // The names given here are the script interface, so renaming one breaks the scripts that use it.
  // The battery properties need lambdas because their C++ accessors return references: the getter
  // copies the current value at each read and the setter writes through the reference. The
  // properties given a getter alone are the constants.
  state.Class<PlatformAPI>("PlatformAPI")
      .Static("Setup", &P::Setup)
      .Static("Init", &P::Init)
      .Static("Release", &P::Release)
      .Static("RestartGame", &P::RestartGame)
      .Static("GetBatteryLevel", &P::GetBatteryLevel)
      .Static("IsBattleCharging", &P::IsBattleCharging)
      .Static("RegisterPower", &P::RegisterPower)
      .Static("UnregisterPower", &P::UnregisterPower)
      .Static("getFreeMemory", &P::getFreeMemory)
      .Static("getTotalMemory", &P::getTotalMemory)
      .Static("getExternalStorageAvailable", &P::getExternalStorageAvailable)
      .Static("getNetworkType", &P::getNetworkType)
      .Static("getWifiSignal", &P::getWifiSignal)
      .Static("getLocalMacAddress", &P::getLocalMacAddress)
      .Static("getStorageInfos", &P::getStorageInfos)
      .Static("GetAndroidInternalPersistencePath", &P::GetAndroidInternalPersistencePath)
      .Static("GetDeviceUID", &P::GetDeviceUID)
      .Static("getScreenBrightness", &P::getScreenBrightness)
      .Static("setBrightness", &P::setBrightness)
      .Static("SetClipBoardText", &P::SetClipBoardText)
      .Static("GetClipBoardText", &P::GetClipBoardText)
      .Static("ShareWebPage", &P::ShareWebPage)
      .Static("ShareImage", &P::ShareImage)
      .Static("ShareText", &P::ShareText)
      .Static("RegisterToWechat", &P::RegisterToWechat)
      .Static("GetWeChatAuthCode", &P::GetWeChatAuthCode)
      .Static("GetWeChatQRImage", &P::GetWeChatQRImage)
      .Static("IsWechatInstalled", &P::IsWechatInstalled)
      .Static("OnPower", &P::OnPower)
      .Static("OnXGRegisterResult", &P::OnXGRegisterResult)
      .Static("OnXGRegisterWithAccountResult", &P::OnXGRegisterWithAccountResult)
      .Static("OnXinGeCallback", &P::OnXinGeCallback)
      .Static("OnSdkCallback", &P::OnSdkCallback)
      .Static("OnInputTextChanged", &P::OnInputTextChanged)
      .Static("OnInputReturn", [](Unused) { P::OnInputReturn(); })
      .Static("OnEditDialogShow", [](Unused) { P::OnEditDialogShow(); })
      .Static("OnEditDialogHide", [](Unused) { P::OnEditDialogHide(); })
      .Static("OnSoftInputHeight", &P::OnSoftInputHeight)
      .Static("WeChatShareHandler", &P::WeChatShareHandler)
      .Static("WeChatShareSuccess", &P::WeChatShareSuccess)
      .Static("WeChatAuthFinish", &P::WeChatAuthFinish)
      .Static("WeChatAuthSuccess", &P::WeChatAuthSuccess)
      .Static("WeChatQRImageDownloadFinish", &P::WeChatQRImageDownloadFinish)
      .StaticProperty(
          "BATTERY_STATUS_CHARGING", [] { return P::BATTERY_STATUS_CHARGING(); },
          [](int v) { P::BATTERY_STATUS_CHARGING() = v; })
      .StaticProperty(
          "batteryLevelOfAndroid", [] { return P::batteryLevelOfAndroid(); },
          [](int v) { P::batteryLevelOfAndroid() = v; })
      .StaticProperty(
          "batteryChargingOfAndroid", [] { return P::batteryChargingOfAndroid(); },
          [](bool v) { P::batteryChargingOfAndroid() = v; })
      .StaticProperty("NET_STATE_NONE", [] { return P::NET_STATE_NONE; })
      .StaticProperty("NET_STATE_2G", [] { return P::NET_STATE_2G; })
      .StaticProperty("NET_STATE_3G", [] { return P::NET_STATE_3G; })
      .StaticProperty("NET_STATE_WIFI", [] { return P::NET_STATE_WIFI; })
      .StaticProperty("DEVICE_UNIQUE_IDENTIFIER_KEY", [] { return P::DEVICE_UNIQUE_IDENTIFIER_KEY; });
}

}  // namespace tessera
