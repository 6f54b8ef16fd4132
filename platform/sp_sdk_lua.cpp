/*
 * Publishes SPSDK to Lua in two ways. The fixed operations are bound by their C++ signatures,
 * while the CallStatic family works on the Lua stack directly because its argument count depends
 * on the signature text. For those, GenericCall checks the first three arguments, turns the rest
 * into JavaValues and passes them to a small lambda that makes the typed call and pushes its
 * result.
 */
#include "lua/lua_binding.h"
#include "platform/platform_lua.h"
#include "platform/sp_sdk.h"

namespace tessera {
namespace {

// SPSDK.CallStatic*(classPath, methodName, signature, ...): the arguments
// after the signature are read by its codes; extra values are ignored and
// missing or mistyped ones read as nil.
template <class Call>
int GenericCall(lua_State* L, const char* member, Call call) {
  // lua_isstring also accepts numbers. The signature may be nil but not left out: lua_isnil is
  // false for an absent argument, so a call with only two arguments raises the error.
  if (!lua_isstring(L, 1) || !lua_isstring(L, 2) || !(lua_isstring(L, 3) || lua_isnil(L, 3))) {
    lua::Raise(L, std::string("invalid arguments to method: SPSDK.") + member);
  }
  return lua::CatchExcept(L, [&] {
    std::string classPath = lua_tostring(L, 1);
    std::string method = lua_tostring(L, 2);
    // A nil signature becomes "", which yields no kinds, so values after it are not read.
    const char* signature = lua_isstring(L, 3) ? lua_tostring(L, 3) : "";
    std::vector<JavaValue> args;
    // Slots 1 to 3 hold the class path, the method name and the signature.
    int position = 4;
    for (SPSDK::ArgKind kind : SPSDK::SignatureKinds(signature)) {
      JavaValue arg;
      if (kind == SPSDK::ArgKind::String && lua_isstring(L, position)) {
        size_t length = 0;
        const char* text = lua_tolstring(L, position, &length);
        // Built with the explicit length, so zero bytes inside a Lua string are kept.
        arg = std::string(text, length);
      } else if (kind == SPSDK::ArgKind::Int && lua_isnumber(L, position)) {
        arg = int32_t(lua_tointeger(L, position));
      }
      // Pushed even when nothing was read, so later arguments keep their places. Signature "s_i"
      // with the values true and 7 gives nil and 7.
      args.push_back(std::move(arg));
      ++position;
    }
    return call(L, classPath, method, std::span<const JavaValue>(args));
  });
}

// The number each lambda returns is the count of values it left on the Lua stack: none here, one
// in the typed variants below.
int CallStatic(lua_State* L) {
  return GenericCall(L, "CallStatic", [](lua_State*, const std::string& c, const std::string& m, auto args) {
    SPSDK::CallStatic(c, m, args);
    return 0;
  });
}
int CallStaticInt(lua_State* L) {
  return GenericCall(L, "CallStaticInt", [](lua_State* S, const std::string& c, const std::string& m, auto args) {
    lua::Push(S, SPSDK::CallStaticInt(c, m, args));
    return 1;
  });
}
int CallStaticString(lua_State* L) {
  return GenericCall(L, "CallStaticString", [](lua_State* S, const std::string& c, const std::string& m, auto args) {
    lua::Push(S, SPSDK::CallStaticString(c, m, args));
    return 1;
  });
}
int CallStaticBool(lua_State* L) {
  return GenericCall(L, "CallStaticBool", [](lua_State* S, const std::string& c, const std::string& m, auto args) {
    lua::Push(S, SPSDK::CallStaticBool(c, m, args));
    return 1;
  });
}
int CallStaticLong(lua_State* L) {
  return GenericCall(L, "CallStaticLong", [](lua_State* S, const std::string& c, const std::string& m, auto args) {
    lua::Push(S, SPSDK::CallStaticLong(c, m, args));
    return 1;
  });
}

}  // namespace

// EngineInitFinish, startPlayCG, GetDeviceId and CurrentBuildIdentity are not published, so they
// stay calls of the C++ side.
void RegisterSPSDK(lua::LuaState& state) {
  using S = SPSDK;
  // Instances made by the constructor carry no state, since the class has only static members.
  // SetCallback takes an optional so that a script can pass nil, which becomes an empty function
  // and clears the callback.
  state.Class<SPSDK>("SPSDK")
      .Constructor([] { return std::make_shared<SPSDK>(); })
      .Static("Setup", &S::Setup)
      .Static("Init", &S::Init)
      .Static("Login", &S::Login)
      .Static("Bind", &S::Bind)
      .Static("IsSupportLogout", &S::IsSupportLogout)
      .Static("Logout", &S::Logout)
      .Static("DoExiter", &S::DoExiter)
      .Static("Exit", &S::Exit)
      .Static("Regster", &S::Regster)
      .Static("UpdateUserInfo", &S::UpdateUserInfo)
      .Static("SubmitRoleData", &S::SubmitRoleData)
      .Static("GainGameCoin", &S::GainGameCoin)
      .Static("ConsumeGameCoin", &S::ConsumeGameCoin)
      .Static("GetChannelId", &S::GetChannelId)
      .Static("GetSubChannelId", &S::GetSubChannelId)
      .Static("GetMutilPackageId", &S::GetMutilPackageId)
      .Static("GetAppName", &S::GetAppName)
      .Static("IsSupportUserCenter", &S::IsSupportUserCenter)
      .Static("EnterUserCenter", &S::EnterUserCenter)
      .Static("IsSupportBBS", &S::IsSupportBBS)
      .Static("EnterSdkBBS", &S::EnterSdkBBS)
      .Static("IsSupportShowOrHideToolbar", &S::IsSupportShowOrHideToolbar)
      .Static("ShowFloatToolBar", &S::ShowFloatToolBar)
      .Static("HideFloatToolBar", &S::HideFloatToolBar)
      .Static("IsSupportService", &S::IsSupportService)
      .Static("OpenService", &S::OpenService)
      .Static("DoPay", &S::DoPay)
      .Static("SetCallback",
              [](std::optional<lua::ScriptFunction> fn) { S::SetCallback(fn ? std::move(*fn) : lua::ScriptFunction()); })
      .Static("OnSdkCallback", &S::OnSdkCallback)
      .Static("GetChannelConfig", &S::GetChannelConfig)
      .Static("GetGameType", &S::GetGameType)
      .RawFunction("CallStatic", CallStatic)
      .RawFunction("CallStaticInt", CallStaticInt)
      .RawFunction("CallStaticString", CallStaticString)
      .RawFunction("CallStaticBool", CallStaticBool)
      .RawFunction("CallStaticLong", CallStaticLong);
}

}  // namespace tessera
