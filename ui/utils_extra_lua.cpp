// The functions of the scripts' `Utils` table that belong to no single
// framework class and that the boot layer does not publish itself: global
// events, device queries forwarded to the platform facade, shader lookup,
// version numbers, the update engine's answers, the repair, hiding the
// launch screen, vibration and the soft-keyboard callbacks. Added to the table the boot layer registers
// (either may come first). Every function checks its arguments first.

#include <string>
#include <vector>

#include "assets/global_event_hanlder.h"
#include "assets/shader_helper.h"
#include "engine/engine.h"
#include "engine/render/shader.h"
#include "io/json_helper.h"
#include "lua/lua_binding.h"
#include "platform/platform_api.h"
#include "ui/global_event_query.h"
#include "ui/native_edit_dialog.h"
#include "ui/ui_lua.h"
#include "update/engine/asset_update.h"
#include "update/game_setting.h"
#include "update/game_version.h"

namespace tessera {
namespace {

constexpr std::string_view LAUNCHER_TYPE = "GameLauncher";

[[noreturn]] void ArgError(lua_State* L, const char* name) {
  lua::Raise(L, std::string("invalid arguments to method: Utils.") + name);
}

void CheckNone(lua_State* L, const char* name) {
  if (lua_gettop(L) != 0) ArgError(L, name);
}

void PushOptional(lua_State* L, const std::optional<std::string>& text) {
  if (text) {
    lua_pushlstring(L, text->data(), text->size());
  } else {
    lua_pushnil(L);
  }
}

// Utils.SetGlobalEventHanlder(fn): releases the previous global event
// function and installs fn.
int SetGlobalEventHanlder(lua_State* L) {
  if (lua_gettop(L) != 1 || !lua_isfunction(L, 1)) ArgError(L, "SetGlobalEventHanlder");
  GlobalEventHanlder::SetCallback(lua::ScriptFunction::FromStack(L, 1));
  GlobalEventQuery::Set(lua::ScriptFunction::FromStack(L, 1));
  return 0;
}

int GetNetworkType(lua_State* L) {
  CheckNone(L, "GetNetworkType");
  PushOptional(L, PlatformAPI::getNetworkType());
  return 1;
}

int GetWifiSignal(lua_State* L) {
  CheckNone(L, "GetWifiSignal");
  lua_pushinteger(L, PlatformAPI::getWifiSignal());
  return 1;
}

int GetBatteryLevel(lua_State* L) {
  CheckNone(L, "GetBatteryLevel");
  lua_pushinteger(L, PlatformAPI::GetBatteryLevel());
  return 1;
}

int IsBattleCharging(lua_State* L) {
  CheckNone(L, "IsBattleCharging");
  lua_pushboolean(L, PlatformAPI::IsBattleCharging());
  return 1;
}

int GetDeviceUID(lua_State* L) {
  CheckNone(L, "GetDeviceUID");
  lua::Push(L, PlatformAPI::GetDeviceUID());
  return 1;
}

int SetClipBoardText(lua_State* L) {
  if (lua_gettop(L) != 1 || lua_type(L, 1) != LUA_TSTRING) ArgError(L, "SetClipBoardText");
  size_t length = 0;
  const char* text = lua_tolstring(L, 1, &length);
  PlatformAPI::SetClipBoardText({text, length});
  return 0;
}

int GetClipBoardText(lua_State* L) {
  CheckNone(L, "GetClipBoardText");
  PushOptional(L, PlatformAPI::GetClipBoardText());
  return 1;
}

int FindShader(lua_State* L) {
  if (lua_gettop(L) != 1 || lua_type(L, 1) != LUA_TSTRING) ArgError(L, "FindShader");
  lua::Push(L, ShaderHelper::Find(lua_tostring(L, 1)));
  return 1;
}

int GetPackageResVersion(lua_State* L) {
  CheckNone(L, "GetPackageResVersion");
  return lua::CatchExcept(L, [&] {
    lua_pushinteger(L, GameVersion::frameworkVersion);
    lua_pushinteger(L, GameVersion::packageDllVersion());
    lua_pushinteger(L, GameVersion::packageResVersion());
    lua_pushinteger(L, GameVersion::packageSvnVersion());
    return 4;
  });
}

int GetResVersion(lua_State* L) {
  CheckNone(L, "GetResVersion");
  lua_pushinteger(L, GameVersion::frameworkVersion);
  lua_pushinteger(L, GameVersion::dllVersion);
  lua_pushinteger(L, GameVersion::resVersion);
  lua_pushinteger(L, GameVersion::svnVersion);
  return 4;
}

int GetCenterServerUrl(lua_State* L) {
  CheckNone(L, "GetCenterServerUrl");
  return lua::CatchExcept(L, [&] {
    AssetUpdate* update = AssetUpdate::Instance();
    lua::Push(L, update ? update->GetCenterServerUrl() : std::string());
    return 1;
  });
}

int GetGameSettingText(lua_State* L) {
  CheckNone(L, "GetGameSettingText");
  return lua::CatchExcept(L, [&] {
    lua::Push(L, JsonHelper::ToJson(GameSetting::_gameSettingData.value_or(GameSettingData{})));
    return 1;
  });
}

int GetUpdateMode(lua_State* L) {
  CheckNone(L, "GetUpdateMode");
  lua_pushinteger(L, static_cast<int>(GameSetting::updateMode));
  return 1;
}

// The repair: the data folder's downloaded resources and code libraries go,
// the flag stays set so the exit cleans rather than saves, and the game quits.
int RestoreGameRes(lua_State* L) {
  if (lua_gettop(L) != 1 || lua_type(L, 1) != LUA_TBOOLEAN) ArgError(L, "RestoreGameRes");
  return lua::CatchExcept(L, [&] {
    if (AssetUpdate* update = AssetUpdate::Instance()) {
      update->MarkCleanUpResFlag();
      update->CleanUpBundleResFolder();
      update->CleanUpDllFolder();
    }
    engine::Engine::Current().application().Quit();
    return 0;
  });
}

// The launcher (the component registered as "GameLauncher") sits on the UI
// root of its launch screen: destroying its object takes the screen along.
int HideGameLoading(lua_State* L) {
  CheckNone(L, "HideGameLoading");
  std::vector<engine::SceneObject*> launchers;
  for (const auto& root : engine::Engine::Current().roots()) {
    if (!root->IsDestroyed() && root->GetComponent(LAUNCHER_TYPE)) launchers.push_back(root.get());
  }
  for (auto* launcher : launchers) engine::SceneObject::Destroy(launcher);
  return 0;
}

// The desktop and test engines have no vibration motor: accepted, no effect.
int Vibrate(lua_State* L) {
  CheckNone(L, "Vibrate");
  return 0;
}

int SetSoftInputShowCallback(lua_State* L) {
  if (lua_gettop(L) != 1 || !lua_isfunction(L, 1)) ArgError(L, "SetSoftInputShowCallback");
  NativeEditDialog::SetSoftInputShowCallback(lua::ScriptFunction::FromStack(L, 1));
  return 0;
}

int SetSoftInputHideCallback(lua_State* L) {
  if (lua_gettop(L) != 1 || !lua_isfunction(L, 1)) ArgError(L, "SetSoftInputHideCallback");
  NativeEditDialog::SetSoftInputHideCallback(lua::ScriptFunction::FromStack(L, 1));
  return 0;
}

constexpr luaL_Reg kFunctions[] = {
    {"SetGlobalEventHanlder", SetGlobalEventHanlder},
    {"GetNetworkType", GetNetworkType},
    {"GetWifiSignal", GetWifiSignal},
    {"GetBatteryLevel", GetBatteryLevel},
    {"IsBattleCharging", IsBattleCharging},
    {"GetDeviceUID", GetDeviceUID},
    {"SetClipBoardText", SetClipBoardText},
    {"GetClipBoardText", GetClipBoardText},
    {"FindShader", FindShader},
    {"GetPackageResVersion", GetPackageResVersion},
    {"GetResVersion", GetResVersion},
    {"GetCenterServerUrl", GetCenterServerUrl},
    {"GetGameSettingText", GetGameSettingText},
    {"GetUpdateMode", GetUpdateMode},
    {"RestoreGameRes", RestoreGameRes},
    {"FUNCTAG_RestoreGameRes", RestoreGameRes},  // the class-bound helper's marked name
    {"Vibrate", Vibrate},
    {"HideGameLoading", HideGameLoading},
    {"SetSoftInputShowCallback", SetSoftInputShowCallback},
    {"SetSoftInputHideCallback", SetSoftInputHideCallback},
};

}  // namespace

void RegisterUtilsExtra(lua::LuaState& state) {
  lua_State* L = state.L();
  TESSERA_LUA_STACK_CHECK(L, 0);
  state.PushTable("Utils");
  for (const luaL_Reg& reg : kFunctions) {
    lua_pushcfunction(L, reg.func);
    lua_setfield(L, -2, reg.name);
  }
  lua_pop(L, 1);
}

}  // namespace tessera
