#pragma once
// Registers the interface's component types with the engine, so scene
// templates and scripts (SceneObject:AddComponent("UIEventHandler")) can
// add them by type name.

namespace tessera {
namespace engine {
class ComponentRegistry;
}

void RegisterUiComponents(engine::ComponentRegistry& registry);

}  // namespace tessera
