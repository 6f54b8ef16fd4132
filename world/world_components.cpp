#include "world/world_components.h"

#include "engine/scene/component_registry.h"
#include "world/astar_path.h"
#include "world/map2d.h"
#include "world/map2d_camera.h"
#include "world/map2d_walker.h"
#include "world/walker_event_handler.h"

namespace tessera {

void RegisterWorldComponents(engine::ComponentRegistry& registry) {
  registry.Register<AstarPath>("AstarPath");
  registry.Register<PathSeeker>("Seeker");
  registry.Register<Map2D>("Map2D");
  registry.Register<Map2DCamera>("Map2DCamera");
  registry.Register<Map2DWalker>("Map2DWalker");
  registry.Register<WalkerEventHandler>("WalkerEventHandler");
}

}  // namespace tessera
