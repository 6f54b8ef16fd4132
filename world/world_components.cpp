/*
 * Ties each name string to a component type, so that a script's AddComponent("Map2D") can create
 * the right class. RegisterWorldBindings looks for "Map2D" to tell whether this has already run,
 * so that entry has to stay.
 */
#include "world/world_components.h"

#include "engine/scene/component_registry.h"
#include "world/astar_path.h"
#include "world/box_collider.h"
#include "world/map2d.h"
#include "world/map2d_camera.h"
#include "world/map2d_walker.h"
#include "world/map3d.h"
#include "world/map3d_lightmap_data.h"
#include "world/map3d_walker.h"
#include "world/walker_event_handler.h"

namespace tessera {

void RegisterWorldComponents(engine::ComponentRegistry& registry) {
  registry.Register<AstarPath>("AstarPath");
  // The registered name differs from the class name; scripts must use "Seeker".
  registry.Register<PathSeeker>("Seeker");
  registry.Register<BoxCollider>("BoxCollider");
  registry.Register<Map2D>("Map2D");
  registry.Register<Map2DCamera>("Map2DCamera");
  registry.Register<Map2DWalker>("Map2DWalker");
  registry.Register<WalkerEventHandler>("WalkerEventHandler");
  registry.Register<Map3D>("Map3D");
  registry.Register<Map3DWalker>("Map3DWalker");
  registry.Register<Map3DLightmapData>("Map3DLightmapData");
}

}  // namespace tessera
