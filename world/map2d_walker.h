#pragma once
// Map2DWalker: moves one character over a 2D map (Map2D). WalkTo walks
// straight when asked and the map's line test is clear, else asks the path
// service for a path over the map's grid (ground cells only by default;
// SetTraversableTags / SetPathMode widen it). Each frame it steps toward its
// waypoint at moveSpeed (the speed of the head of its follow chain, times
// its own followRate while trailing), turns the model (rotateTransform)
// about its vertical axis toward the travel direction, and, while it stands
// on the current map (onMapID equals the map's mapId), sets its depth
// z = y / map height * 100 and its opacity ("_ColorAlpha", white with alpha
// 0.5 on transparent cells, 1 elsewhere) on its alpha materials and render
// object handlers. Main thread only.

#include <memory>
#include <vector>

#include "engine/render/material.h"
#include "presentation/render_object_handler.h"
#include "world/map2d.h"
#include "world/map_walker_base.h"

namespace tessera {

class Map2DWalker : public MapWalkerBase {
 public:
  Map2DWalker() : MapWalkerBase(2.4f) {}

  Map2DWalker* followWalker() const { return static_cast<Map2DWalker*>(leader()); }
  bool ignoreUpdateTransparent = false;

  // Walks to (x, y, 0): straight when `useStraight` and the line is clear.
  void WalkTo(float x, float y, bool useStraight);
  // Trails `walker` at `distance` (null stops). A chain that would lead back
  // to this walker is refused with the error "follow的链表上包含自己".
  void Follow(Map2DWalker* walker, float distance);
  void SetMapID(int mapid);

  void AddAlphaMaterial(const std::shared_ptr<engine::Material>& m);
  void DelAlphaMaterial(const engine::Material* m);
  void ClearAlphaMaterial() { _alphaMaterialList.clear(); }
  void AddRenderObjectHandler(RenderObjectHandler* h);
  void DelRenderObjectHandler(const RenderObjectHandler* h);
  void ClearRenderObjectHandler() { _renderObjectHandlerList.clear(); }
  // "_ColorAlpha" = (1, 1, 1, alpha) on every alpha material and handler.
  void SetTransparent(float alpha);
  void SetIgnoreUpdateTransparent(bool ignore) { ignoreUpdateTransparent = ignore; }

  void Update() override;

 protected:
  bool AddsOwnSeeker() const override { return true; }
  Trail TrailPoints(const MapWalkerBase& leader) const override;

 private:
  engine::Vector3 GetNextPos(float dt);
  void Translate(engine::Vector3 step, float dt);
  // Opacity and depth apply only on the current map.
  Map2D* OwnMap() const;
  void UpdateTransparent();

  std::vector<std::weak_ptr<engine::Material>> _alphaMaterialList;
  std::vector<engine::Ref<RenderObjectHandler>> _renderObjectHandlerList;
};

}  // namespace tessera
