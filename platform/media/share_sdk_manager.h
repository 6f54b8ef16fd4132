#pragma once
// ShareSDKManager: WeChat sharing and login results for the scripts. The
// WeChat application id is a setting (GameConfig::WeChatAppId). InitShare
// registers the app with WeChat through the platform facade and makes this
// the receiver of the facade's WeChat messages (share handler, share
// success, auth finish and success, QR image), which arrive at the share
// callback through CallShareFunc. Static, main thread only; cleared with
// the engine.

#include <functional>
#include <string>
#include <string_view>

#include "platform/notify_type.h"

namespace tessera {

class ShareSDKManager {
 public:
  using Callback = std::function<void(NotifyType kind, std::string_view data)>;

  // Releases the previous callback, keeps this one, registers with WeChat.
  static void InitShare(Callback callback);
  // Writes a debug line to the engine log, then calls the callback (if any).
  static void CallShareFunc(NotifyType kind, std::string_view data);
  static bool& initDone();
  static std::string wechatId();
};

}  // namespace tessera
