#include "presentation/presentation_lua.h"

#include "lua/lua_binding.h"

namespace tessera {

void RegisterRenderObjectHandler(lua::LuaState& state);

void RegisterPresentationBindings(lua::LuaState& state) { RegisterRenderObjectHandler(state); }

}  // namespace tessera
