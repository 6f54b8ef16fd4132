#pragma once
// Registers every framework component type with the engine, so the
// launcher, scene templates and scripts can add them by type name.

namespace tessera {
namespace engine {
class ComponentRegistry;
}

void RegisterFrameworkComponents(engine::ComponentRegistry& registry);

}  // namespace tessera
