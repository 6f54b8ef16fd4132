#pragma once
// Publishes the presentation classes to scripts: RenderObjectHandler (with
// the batch call) and the components of this library. Call after the engine
// bindings (lua/engine_bindings), which publish the engine's classes they
// build on.

namespace tessera {
namespace lua {
class LuaState;
}

void RegisterPresentationBindings(lua::LuaState& state);

}  // namespace tessera
