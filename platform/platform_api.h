#pragma once
// PlatformAPI: the one way to the device's services (battery, memory,
// storage, network type, clipboard, brightness, restart, device id, WeChat
// login and sharing), and the receiver of every message the native side of
// the app sends (the persistent scene object "PlatformAPI").
//
// On Android each operation calls the device plugin classes through
// AndroidAPI; on every other platform it answers with the neutral value
// noted below and raises nothing. The receiver routes each message to its
// owner: battery changes are kept here, channel SDK results go to SPSDK,
// push results are logged, native text input messages go to the text input
// listener and WeChat results to the share callback (both set by their
// services).
//
// Static state, main thread only; cleared when the engine is torn down.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/scene/component.h"
#include "platform/native_messages.h"
#include "platform/notify_type.h"

namespace tessera {

class PlatformAPI : public engine::Component, public NativeMessageReceiver {
 public:
  static constexpr std::string_view NET_STATE_NONE = "NONE";
  static constexpr std::string_view NET_STATE_2G = "2G";
  static constexpr std::string_view NET_STATE_3G = "3G";
  static constexpr std::string_view NET_STATE_WIFI = "WIFI";
  static constexpr std::string_view DEVICE_UNIQUE_IDENTIFIER_KEY = "quillstead-deviceUniqueIdentifier";
  static constexpr std::string_view OBJECT_NAME = "PlatformAPI";

  // The battery status code that means charging (2; scripts may change it).
  static int& BATTERY_STATUS_CHARGING();
  // Last reported battery state (100 and false before the first report).
  static int& batteryLevelOfAndroid();
  static bool& batteryChargingOfAndroid();

  // Creates the receiver object "PlatformAPI" (kept across scenes) when it
  // does not exist, then binds the device plugin classes.
  static void Setup();
  // Battery messages: requested once until cancelled.
  static void Init() { RegisterPower(); }
  static void Release() { UnregisterPower(); }
  static void RegisterPower();
  static void UnregisterPower();
  static void RestartGame();

  static int GetBatteryLevel() { return batteryLevelOfAndroid(); }
  static bool IsBattleCharging() { return batteryChargingOfAndroid(); }
  static int64_t getFreeMemory();                                   // 0 off Android
  static int64_t getTotalMemory();                                  // 0 off Android
  static int64_t getExternalStorageAvailable();                     // KiB free; 0 off Android
  static std::optional<std::string> getNetworkType();               // nil off Android
  static int getWifiSignal();                                       // 0 off Android
  static std::optional<std::string> getLocalMacAddress();           // nil off Android
  static std::optional<std::string> getStorageInfos();              // nil off Android
  static std::optional<std::string> GetAndroidInternalPersistencePath();  // nil off Android
  // iOS: the keychain entry, filled once from the device id; elsewhere the
  // device id of the device utilities ("" when there is none).
  static std::string GetDeviceUID();
  static int getScreenBrightness();  // 0 off Android
  static void setBrightness(int brightness);
  static void SetClipBoardText(std::string_view text);
  static std::optional<std::string> GetClipBoardText();  // nil off Android

  static void ShareWebPage(int sendtype, std::string_view weburl, std::string_view imgurl, std::string_view title,
                           std::string_view description);
  static void ShareImage(int sendtype, std::string_view imgurl);
  static void ShareText(int sendtype, std::string_view text);
  static void RegisterToWechat(std::string_view appid);
  static void GetWeChatAuthCode();
  // Signs a QR login request with the WeChat application id (a setting) and
  // asks the plugin for the image; it comes back as WeChatQRImageDownloadFinish.
  static void GetWeChatQRImage(std::string_view sdkticket);
  static bool IsWechatInstalled() { return true; }

  // The messages of the native side (scripts may call them too).
  static void OnPower(std::string_view value);
  static void OnSdkCallback(std::string_view json);
  static void OnXGRegisterResult(std::string_view result);
  static void OnXGRegisterWithAccountResult(std::string_view result);
  static void OnXinGeCallback(std::string_view json);
  static void OnInputTextChanged(std::string_view text);
  static void OnInputReturn(std::string_view unused = {});
  static void OnEditDialogShow(std::string_view unused = {});
  static void OnEditDialogHide(std::string_view unused = {});
  static void OnSoftInputHeight(std::string_view height);
  static void WeChatShareHandler(std::string_view message);
  static void WeChatShareSuccess(std::string_view message);
  static void WeChatAuthFinish(std::string_view message);
  static void WeChatAuthSuccess(std::string_view code);
  static void WeChatQRImageDownloadFinish(std::string_view result);

  // Owners of message groups handled elsewhere.
  using TextInputListener = std::function<void(std::string_view method, std::string_view argument)>;
  using ShareCallback = std::function<void(NotifyType kind, std::string_view text)>;
  static void SetTextInputListener(TextInputListener listener);
  static void SetShareCallback(ShareCallback callback);

  // The parts of a QR login request (exposed for the plugin stand-ins).
  static std::string QrSignature(std::string_view appid, std::string_view noncestr, std::string_view sdkticket,
                                 std::string_view timestamp);

  bool OnNativeMessage(std::string_view method, std::string_view argument) override;

  static void Reset();
};

}  // namespace tessera
