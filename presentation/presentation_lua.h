#pragma once
// Publishes the presentation classes to scripts: RenderObjectHandler (with
// the batch call), the Spine and Live2D handlers with the Live2D runtime
// types, the components of this library, and the material helpers of the
// Utils table (added to it; call after the Utils table is made). Call after the engine
// bindings (lua/engine_bindings), which publish the engine's classes they
// build on.

namespace tessera {
namespace lua {
class LuaState;
}

void RegisterPresentationBindings(lua::LuaState& state);

}  // namespace tessera
