#pragma once
// The maps and movement components by name, for scripts and scene
// templates: Map2D, Map2DCamera, Map2DWalker, WalkerEventHandler, Map3D,
// Map3DWalker, AstarPath and the path requester.

namespace tessera {
namespace engine {
class ComponentRegistry;
}

void RegisterWorldComponents(engine::ComponentRegistry& registry);

}  // namespace tessera
