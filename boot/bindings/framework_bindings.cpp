/*
 * Runs each subsystem's registration function in turn on the one Lua state it is given and keeps
 * nothing itself, so what scripts can reach is whatever these calls leave in that state.
 */
#include "boot/bindings/framework_bindings.h"

#include "assets/assets_lua.h"
#include "boot/utils/utils_lua.h"
#include "lua/engine_bindings/tween_lua.h"
#include "io/http/www_request_lua.h"
#include "io/io_lua.h"
#include "lua/engine_bindings/engine_bindings.h"
#include "lua/lua_state.h"
#include "net/net_lua.h"
#include "platform/cloud/qiniu_cloud_lua.h"
#include "platform/media/media_lua.h"
#include "platform/platform_lua.h"
#include "platform/voice/audio_record_lua.h"
#include "presentation/presentation_lua.h"
#include "ui/ui_lua.h"
#include "world/world_lua.h"
#include "timing/script_clock_lua.h"

namespace tessera {

// DescribeScriptApi runs this same list on a fresh state and reads back its classes and global
// tables, so a call added or dropped here also changes the generated reference, the stubs and the
// luacheck globals.
void RegisterFrameworkBindings(lua::LuaState& state) {
  lua::RegisterEngineBindings(state);
  engine::tween::RegisterTweenBindings(state);
  RegisterUtils(state);
  RegisterScriptClock(state);
  RegisterIoBindings(state);
  RegisterNetBindings(state);
  RegisterAssetsBindings(state);
  RegisterWWWRequest(state);
  RegisterWebRequest(state);
  RegisterPlatformBindings(state);
  RegisterQiniuCloud(state);
  RegisterMediaBindings(state);
  RegisterAudioRecord(state);
  RegisterPresentationBindings(state);
  RegisterUiBindings(state);
  RegisterWorldBindings(state);
}

}  // namespace tessera
