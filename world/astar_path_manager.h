#pragma once
// AstarPathManager: sets up the scene-wide path service once at start-up
// (the Lua host calls CreateInstance). It adopts the AstarPath component
// already in the scene or makes a scene object "AstarPath" carrying one,
// kept across scene changes, and configures it: Manhattan heuristic (for
// A*), jump point search where the grids allow it, no path-result logging,
// 10 ms of searching per frame, no graph drawing, tag colouring.
//
// LayerGround and LayerSky are the node tags of ground cells and of cells
// only flying walkers may cross. The instance is cleared when the engine is
// torn down. Main thread only.

#include <memory>

#include "engine/scene/scene_object.h"
#include "world/astar_path.h"

namespace tessera {

class AstarPathManager {
 public:
  static constexpr int LayerGround = 0;
  static constexpr int LayerSky = 1;

  // The manager, or null before CreateInstance.
  static AstarPathManager* Instance();
  // Makes the manager; a second call logs "AstarPathManager.Instance already
  // exist" to the engine's error log and changes nothing.
  static AstarPathManager* CreateInstance();

  AstarPath* astarPath() const { return _astarPath.get(); }

 private:
  engine::Ref<AstarPath> _astarPath;
};

}  // namespace tessera
