#pragma once
// Map3DWalker: moves one character over a 3D map (Map3D) on the x-z ground
// plane. WalkTo walks straight when asked and the map's line test is clear,
// else asks the path service for a path. Each frame it steps toward its
// waypoint at its own moveSpeed (times followRate while trailing), follows
// the terrain height of the current 3D map with at most climbSpeed of
// height change per frame, and turns the model toward its travel (pitching
// it up and down slopes, at most climbTan, when rotateY). While the current
// 2D map is the character's map it fades to 0.6 on transparent cells.
// Opacity goes to "_ColorAlpha" of the mesh and skinned-mesh renderers
// under the walker, collected once. Main thread only.

#include <vector>

#include "engine/render/renderer.h"
#include "world/map3d.h"
#include "world/map_walker_base.h"

namespace tessera {

class Map3DWalker : public MapWalkerBase {
 public:
  Map3DWalker() : MapWalkerBase(3.0f) {}

  bool rotateY = false;
  float climbSpeed = 0.015f;
  float climbTan = 0.3f;
  float alpha() const { return _alpha; }

  Map3DWalker* followWalker() const { return static_cast<Map3DWalker*>(leader()); }

  // Walks to (x, 0, z): straight when `useLine` and the line is clear.
  void WalkTo(float x, float z, bool useLine);
  // Trails `walker` at `distance` (null stops).
  void Follow(Map3DWalker* walker, float distance) { SetLeader(walker, distance); }
  void SetMapID(int mapid) { onMapID = mapid; }
  // "_ColorAlpha" = (1, 1, 1, alpha) on the renderers' own materials, when it changes.
  void SetTransparent(float alpha);

  void Update() override;

 protected:
  bool AddsOwnSeeker() const override { return false; }
  Trail TrailPoints(const MapWalkerBase& leader) const override;

 private:
  engine::Vector3 GetNextPos(float dt);
  void Move(engine::Vector3 step, float dt);

  float _alpha = 1;
  bool _renderersCollected = false;
  std::vector<engine::Ref<engine::Renderer>> _rendererList;
};

}  // namespace tessera
