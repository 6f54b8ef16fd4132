#pragma once
// Registers the presentation components (and the Spine runtime's
// SkeletonAnimation) with the engine's component registry, so scripts and
// scene templates can add them by type name.

namespace tessera {
namespace engine {
class ComponentRegistry;
}

void RegisterPresentationComponents(engine::ComponentRegistry& registry);

}  // namespace tessera
