/*
 * Exposes the analytics, push, sharing and Facebook classes to Lua through one registration call.
 * Most entries are thin lambdas that take script arguments as owned strings and pass them to
 * static C++ methods, so the bridge keeps no state of its own. Script functions are moved into
 * shared holders captured by the C++ callbacks, which keeps them alive as long as a callback that
 * may call them. Event tables are flattened to key and value text before the analytics class sees
 * them.
 */
#include "lua/lua_binding.h"
#include "platform/media/fb_helper.h"
#include "platform/media/media_lua.h"
#include "platform/media/share_sdk_manager.h"
#include "platform/media/talking_data.h"
#include "platform/media/xinge_sdk.h"

namespace tessera {
namespace {

// A script value as analytics parameter text.
std::string Text(lua_State* L, int index) {
  // Values without a plain text form, such as a nested table, come out as their type name
  // ("table"), so the event is still reported instead of failing.
  switch (lua_type(L, index)) {
    case LUA_TBOOLEAN: return lua_toboolean(L, index) ? "true" : "false";
    case LUA_TNUMBER:
    case LUA_TSTRING: {
      // lua_tolstring turns a number into a string in place. Done to a numeric key, that would
      // confuse lua_next in the OnEvent loop below, so the conversion works on a copy.
      lua_pushvalue(L, index);  // tostring without touching the original slot
      size_t n = 0;
      const char* s = lua_tolstring(L, -1, &n);
      // Built from pointer and length so embedded zero bytes survive, and before the pop, after
      // which Lua may collect the string.
      std::string text(s, n);
      lua_pop(L, 1);
      return text;
    }
    default: return lua_typename(L, lua_type(L, index));
  }
}

// A missing argument and an empty function both give null, so callers have one thing to test. The
// holder is shared because std::function needs a copyable callable: all copies of a callback then
// use one script function, released with the last of them.
std::shared_ptr<lua::ScriptFunction> Hold(std::optional<lua::ScriptFunction> fn) {
  if (!fn || !*fn) return nullptr;
  return std::make_shared<lua::ScriptFunction>(std::move(*fn));
}

}  // namespace

void RegisterSdkBridges(lua::LuaState& state) {
  state.Class<TalkingData>("TalkingData")
      .Constructor([] { return std::make_shared<TalkingData>(); })
      .Static("Setup", &TalkingData::Setup)
      .Static("Dispose", &TalkingData::Dispose)
      // OnEvent(actionId, parameters) or OnEvent(actionId, key, value).
      .Static("OnEvent",
              [](std::string actionId, lua::Value second, std::optional<std::string> third) {
                // A table selects the parameter form, and a third string is then ignored. Lua
                // walks a table in no fixed order; the C++ OnEvent sorts the pairs.
                if (second.type() == LUA_TTABLE) {
                  TalkingData::Parameters parameters;
                  lua_State* L = second.L;
                  // The nil key asks lua_next for the first pair.
                  lua_pushnil(L);
                  // A key sits on the stack above the table during the walk, so this relies on
                  // second.index being an absolute index.
                  while (lua_next(L, second.index) != 0) {
                    parameters.emplace_back(Text(L, -2), Text(L, -1));
                    // Drops the value and keeps the key, which lua_next needs to find the next
                    // pair. After the last pair lua_next removes the key itself, so the stack ends
                    // as it began.
                    lua_pop(L, 1);
                  }
                  return TalkingData::OnEvent(actionId, parameters);
                }
                // The key has to be a Lua string, so a number in second place is refused.
                // OnEvent('x', 'only key') also ends here, because third is empty.
                if (second.type() != LUA_TSTRING || !third)
                  throw std::invalid_argument("invalid arguments to method: TalkingData.OnEvent");
                TalkingData::OnEvent(actionId, Text(second.L, second.index), *third);
              })
      .Static("OnEventStep", [](std::string actionId, std::string value) { TalkingData::OnEventStep(actionId, value); })
      .Static("OnChargeRequest",
              [](std::string orderId, std::string iapId, double amount, std::string currency, double virtualAmount,
                 std::string paymentType) {
                TalkingData::OnChargeRequest(orderId, iapId, amount, currency, virtualAmount, paymentType);
              })
      .Static("OnChargeSuccess", [](std::string orderId) { TalkingData::OnChargeSuccess(orderId); })
      .Static("SetupAccount", [](std::string id) { TalkingData::SetupAccount(id); })
      .Static("DisposeAccount", &TalkingData::DisposeAccount)
      .Static("SetGameServer", [](std::string v) { TalkingData::SetGameServer(v); })
      .Static("SetAccountName", [](std::string v) { TalkingData::SetAccountName(v); })
      .Static("SetLevel", [](int v) { TalkingData::SetLevel(v); })
      .Static("SetGender", [](int v) { TalkingData::SetGender(v); })
      .Static("SetNickname", [](std::string v) { TalkingData::SetNickname(v); });

  state.Class<XinGeSdk>("XinGeSdk")
      .Constructor([] { return std::make_shared<XinGeSdk>(); })
      .Static("Setup", &XinGeSdk::Setup)
      .Static("Register", &XinGeSdk::Register)
      .Static("EnableDebug", [](bool enabled) { XinGeSdk::EnableDebug(enabled); })
      .Static("RegisterWithAccount", [](std::string account) { return XinGeSdk::RegisterWithAccount(account); })
      .Static("SetTag", [](std::string tag) { XinGeSdk::SetTag(tag); })
      .Static("DeleteTag", [](std::string tag) { XinGeSdk::DeleteTag(tag); });

  state.Class<ShareSDKManager>("ShareSDKManager")
      .Static("InitShare",
              [](std::optional<lua::ScriptFunction> fn) {
                // Without a script function an empty Callback is passed on, not a lambda around
                // null, so CallShareFunc sees that there is none and stops.
                auto holder = Hold(std::move(fn));
                ShareSDKManager::InitShare(holder ? ShareSDKManager::Callback([holder](NotifyType kind, std::string_view data) {
                  // Scripts get the kind as a plain number, the same form in which they pass it to
                  // CallShareFunc.
                  holder->Call(int(kind), data);
                })
                                                  : nullptr);
              })
      .Static("CallShareFunc", [](int kind, std::string data) { ShareSDKManager::CallShareFunc(NotifyType(kind), data); })
      .StaticProperty(
          "initDone", [] { return ShareSDKManager::initDone(); }, [](bool done) { ShareSDKManager::initDone() = done; });

  state.Class<FBHelper>("FBHelper")
      .Static("Init", &FBHelper::Init)
      .Static("FbLogout", &FBHelper::FbLogout)
      .Static("FbLogin",
              [](std::optional<lua::ScriptFunction> fn) {
                // The helper is given a callback even when the script passed none; the null test
                // inside then makes the answer a no-op.
                auto holder = Hold(std::move(fn));
                FBHelper::FbLogin([holder](std::string_view id, std::string_view token) {
                  if (holder) holder->Call(id, token);
                });
              })
      .Static("FBShareLink",
              [](std::string uri, std::string title, std::string desc, std::string pic,
                 std::optional<lua::ScriptFunction> fn) {
                auto holder = Hold(std::move(fn));
                FBHelper::FBShareLink(uri, title, desc, pic, [holder](bool ok) {
                  if (holder) holder->Call(ok);
                });
              })
      .Static("GetMyInfo",
              [](std::optional<lua::ScriptFunction> fn) {
                auto holder = Hold(std::move(fn));
                FBHelper::GetMyInfo([holder](std::string_view json) {
                  if (holder) holder->Call(json);
                });
              })
      .Static("GetFBFriendInGame", [](std::optional<lua::ScriptFunction> fn) {
        auto holder = Hold(std::move(fn));
        FBHelper::GetFBFriendInGame([holder](std::string_view json) {
          if (holder) holder->Call(json);
        });
      });
}

}  // namespace tessera
