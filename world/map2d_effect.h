#pragma once
// Map2DEffect: one decorative effect of a 2D map (animated water, smoke, a
// light, a marker), placed in its layer from a GridMapEffectData record.
//
// The effect's asset (a scene template) is loaded through the resource
// facade the first time it should show: at once for a record without a
// visibility area (width or height 0), else when the area, an invisible
// quad on the effect's holder object, first comes into a camera's view.
// Afterwards the instance is shown and hidden with the area's visibility.
// While shown, the instance holds a reference on its asset's bundle.
// A load that fails leaves the holder empty; it is not retried.
// Main thread only; owned by the map's Map2DEffectManager.

#include <memory>

#include "engine/render/asset.h"
#include "engine/scene/scene_object.h"
#include "world/grid_map_config.h"

namespace tessera {

class Map2DEffect {
 public:
  // Triangles of the visibility quad's corners (top left, top right,
  // bottom right, bottom left).
  static constexpr int triangles[6] = {0, 1, 3, 1, 2, 3};

  Map2DEffect(engine::SceneObject* effectRoot, GridMapEffectData data);
  ~Map2DEffect();
  Map2DEffect(const Map2DEffect&) = delete;
  Map2DEffect& operator=(const Map2DEffect&) = delete;

  void SetShow(bool isShow);
  // Destroys the holder (and the instance) and drops the bundle reference.
  void Release();

  const GridMapEffectData& effectData() const { return _effectData; }
  engine::SceneObject* effectGo() const { return _effectGo.get(); }
  engine::SceneObject* effectShowGo() const { return _effectShowGo.get(); }
  bool isLoaded() const { return _isLoaded; }
  bool hasArea() const { return _hasArea; }

 private:
  void OnLoaded(const std::shared_ptr<engine::Asset>& asset);

  GridMapEffectData _effectData;
  engine::Ref<engine::SceneObject> _effectRoot;
  engine::Ref<engine::SceneObject> _effectGo;
  engine::Ref<engine::SceneObject> _effectShowGo;
  bool _isLoaded = false;
  bool _hasArea = false;
  bool _wantShown = false;
  bool _holdsBundle = false;
  std::shared_ptr<int> _alive = std::make_shared<int>(0);  // load callbacks check it
};

}  // namespace tessera
