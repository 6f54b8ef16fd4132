#pragma once
// Publishes the interface classes to scripts and adds the interface's
// functions to the `Utils` table; also connects the native text input to
// the platform facade's messages (NativeEditDialog::Install). Call after
// the engine bindings (lua/engine_bindings), whose classes these build on.
//
//   GameEventHandler  Instance; SetClickCallback, SetApplicationPauseCallback,
//                     SetApplicationFocusCallback (each fn releases the old one)
//   BindGuideObject   guideId (read, write); GetGuideId()
//   UIEventHandler    SetEventID, AddEventType, DelEventType, GetUnderHandler,
//                     Call; UIEventHandler.Get(sceneObject)
//   Hud               BatchCall, CallUpdateAll, CheckShow, ResetHud, Start,
//                     OnDestroy; target, gameCamera, uiCamera, isAutoUpdate,
//                     walkerEventHandler
//   UILabelHUD        GenerateMesh, ApplyShadow, ApplyOffset; text, bitmapFont, trueTypeFont, alignment,
//                     fontSize, effectStyle, effectColor, effectDistance,
//                     markChange, _markChange, effectiveSpacingX/Y
//   TouchGestureHandler  GetTouchCount, SetCallback, AddCamera, DelCamera,
//                     Select, SelectMultiple (statics)
//   HotkeyHandler     Instance; SetKeyDownCallback, SetKeyUpCallback, AddHotKey,
//                     DelHotKey
//   EmojiAnimationController  SetEmojiText(text)
//   ScreenResizeManager  New, Instance; SetOnOrientationChangedCallback, GetRect,
//                     IsOrientationRight, IsNeedResize, ResizePanel, ScreenFilling,
//                     ForceScreenSize, Get/SetScreenOrientation, Get/SetPhoneState,
//                     luaOnOrientationChanged
//   engine.Camera, UICamera, UIWidget, UILabel, UISprite, UIPanel, UIInput, engine.UIFont, engine.TrueTypeFont (the few
//                     members these take and return)
//   Utils             SetGlobalEventHanlder(fn), GetNetworkType, GetWifiSignal,
//                     GetBatteryLevel, IsBattleCharging, GetDeviceUID,
//                     SetClipBoardText, GetClipBoardText, FindShader,
//                     GetPackageResVersion, GetResVersion, GetCenterServerUrl,
//                     GetGameSettingText, GetUpdateMode, RestoreGameRes(bool),
//                     HideGameLoading, Vibrate, SetSoftInputShowCallback,
//                     SetSoftInputHideCallback

namespace tessera {
namespace lua {
class LuaState;
}

void RegisterUiBindings(lua::LuaState& state);

void RegisterGameEventHandler(lua::LuaState& state);
void RegisterUIEventHandler(lua::LuaState& state);
void RegisterToolkitClasses(lua::LuaState& state);
void RegisterHud(lua::LuaState& state);
void RegisterInputBindings(lua::LuaState& state);
void RegisterRichText(lua::LuaState& state);
void RegisterScreenResizeManager(lua::LuaState& state);
// The Utils functions of the interface (see utils_extra_lua.cpp).
void RegisterUtilsExtra(lua::LuaState& state);

}  // namespace tessera
