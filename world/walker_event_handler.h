#pragma once
// WalkerEventHandler: tells scripts when a character enters or leaves a
// camera's view. While watching (eventid > 0) it checks every frame whether
// the object's position, in the camera's viewport, lies inside the window
// [minX, maxX] x [minY, maxY] (edges included) with the camera enabled, and
// reports each change as (eventid, visible) through the scripts' global
// event function. A window wider than [0, 1] counts objects just off the
// screen as visible. Heads-up trees following the character take its verdict
// in place of their own screen test while it watches. Main thread only.

#include "engine/render/camera.h"
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/ui_visibility_watcher.h"

namespace tessera {

class WalkerEventHandler : public engine::Component, public engine::IVisibilityWatcher {
 public:
  int eventid = -1;
  float minX = 0, maxX = 1, minY = 0, maxY = 1;
  bool isVisible = false;

  engine::Camera* gameCamera() const { return _gameCamera.get(); }
  void set_gameCamera(engine::Camera* camera) { _gameCamera = camera; }

  // Watches the window [1 - area, area] on both axes of `camera` under
  // `id`, and reports the visibility at once.
  void StartCheckVisible(int id, float area, engine::Camera* camera);
  // Stops watching: no camera, eventid -1, the window back to [0, 1].
  void StopCheckVisible();

  void Update() override;

  bool watching() const override { return eventid > 0; }
  bool visible() const override { return isVisible; }

 private:
  bool ComputeVisible() const;
  void Report() const;

  engine::Ref<engine::Camera> _gameCamera;
};

}  // namespace tessera
