/*
 * Keeps one script callback and an init flag per engine and joins them to the platform facade.
 * InitShare stores the callback before it hooks the facade and registers the app, so a message
 * that arrives during registration already finds it. Messages then come through CallShareFunc,
 * which logs them and passes them on.
 */
#include "platform/media/share_sdk_manager.h"


#include "engine/core/per_engine.h"
#include "engine/engine.h"
#include "logging/game_debug.h"
#include "platform/media/sdk_calls.h"
#include "platform/platform_api.h"
#include "update/game_config.h"

namespace tessera {
namespace {

struct State {
  bool initDone = false;
  ShareSDKManager::Callback luaCallback;
};

State& TheState() { return engine::PerEngine<State>(); }

}  // namespace

void ShareSDKManager::InitShare(Callback callback) {
  State& state = TheState();
  state.luaCallback = std::move(callback);  // the previous one is released
  PlatformAPI::SetShareCallback([](NotifyType kind, std::string_view text) { CallShareFunc(kind, text); });
  PlatformAPI::RegisterToWechat(wechatId());
  SdkCalls::Record(std::string("WeChat.RegisterToWechat(appId=") + (wechatId().empty() ? "unset" : "set") + ")");
  state.initDone = true;
}

void ShareSDKManager::CallShareFunc(NotifyType kind, std::string_view data) {
  State& state = TheState();
  GameDebug::Log(std::string("ShareSDKManager.CallShareFunc callback=") +
                         (state.luaCallback ? "set" : "none") + " kind=" + std::to_string(int(kind)) +
                         " data=" + std::string(data));
  // Before InitShare, or after it was given an empty callback, a message ends here, having only
  // been logged.
  if (!state.luaCallback) return;
  auto callback = state.luaCallback;  // the callback may replace itself
  callback(kind, data);
}

bool& ShareSDKManager::initDone() { return TheState().initDone; }

std::string ShareSDKManager::wechatId() { return GameConfig::WeChatAppId(); }

}  // namespace tessera
