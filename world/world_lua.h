#pragma once
// Publishes the maps and movement classes to scripts: Map2D, Map2DCamera,
// Map2DWalker, WalkerEventHandler, Map3D and Map3DWalker, and registers
// their components by name with the current engine so scripts and scene
// templates can add them ("Map2DWalker"). Call after the engine bindings
// (lua/engine_bindings) and the presentation bindings, whose classes the
// walkers take as arguments.

namespace tessera {
namespace lua {
class LuaState;
}

void RegisterWorldBindings(lua::LuaState& state);

}  // namespace tessera
