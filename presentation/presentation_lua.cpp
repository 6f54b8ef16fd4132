/*
 * Calls the registration function of each binding group in turn on the same Lua state.
 */
#include "presentation/presentation_lua.h"

#include "lua/lua_binding.h"

namespace tessera {

// Declared here by hand, so each signature must match its definition elsewhere; a mismatch shows
// only when linking.
void RegisterRenderObjectHandler(lua::LuaState& state);
void RegisterSpineHandler(lua::LuaState& state);
void RegisterLive2dHandler(lua::LuaState& state);
void RegisterMaterialUtils(lua::LuaState& state);
void RegisterAttachCameraHandler(lua::LuaState& state);
void RegisterEffects(lua::LuaState& state);

void RegisterPresentationBindings(lua::LuaState& state) {
  RegisterRenderObjectHandler(state);
  RegisterSpineHandler(state);
  RegisterLive2dHandler(state);
  RegisterMaterialUtils(state);
  RegisterAttachCameraHandler(state);
  RegisterEffects(state);
}

}  // namespace tessera
