#pragma once
// Map2DCamera: the component on the 2D scene's orthographic camera. It
// follows a target smoothly (at most `damping` units per second, ramping up
// over `speedUpTime` seconds), keeps its centre inside [xMin, xMax] x
// [yMin, yMax] so the view never shows past the map, publishes its half view
// to Map2D and makes the current map stream its tiles around the view
// whenever it has moved. The Lua host calls CallLateUpdate once per frame
// in its late-frame step, after the scripts have moved the characters.
// Instance is the camera component made last. Main thread only.

#include "engine/core/work_mark.h"
#include "engine/math/vector.h"
#include "engine/render/camera.h"
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "world/map2d.h"

namespace tessera {

class Map2DCamera : public engine::Component {
 public:
  static Map2DCamera* Instance();

  engine::Transform* target() const { return _target.get(); }
  void set_target(engine::Transform* t) { _target = t; }
  Map2D* curMap() const { return _curMap.get(); }
  void set_curMap(Map2D* map) { _curMap = map; }
  engine::Transform* cacheTrans() const { return _cacheTrans.get(); }
  engine::Camera* camera() const { return _camera.get(); }

  bool followTarget = false;
  bool isSmooth = true;
  float damping = 30;
  float xMin = 0, xMax = 999, yMin = 0, yMax = 999;
  engine::Vector3 offset{};
  engine::Vector3 lastCachePos{};
  float passTime = 0;
  bool isMoving = false;
  float speedUpTime = 0.1f;

  void Follow(engine::Transform* t);
  // Jumps to the target (clamped) and streams the map's tiles.
  void SyncTargetPos();
  // The per-frame follow step.
  void CallLateUpdate();
  // The host's late frame step: the instance's CallLateUpdate, while there is one.
  static void Pump();
  static inline const engine::WorkMark work;  // up while a camera exists
  void SetCurMap(Map2D* map);
  // Range and half view from the camera's orthographic size and aspect and
  // the current map's size; then jumps to the target.
  void UpdateCameraSize();
  // Jumps to the target once more, then stops following.
  void Reset();

  void Awake() override;

 private:
  void StreamTiles();

  engine::Ref<engine::Transform> _target;
  engine::Ref<Map2D> _curMap;
  engine::Ref<engine::Transform> _cacheTrans;
  engine::Ref<engine::Camera> _camera;
};

}  // namespace tessera
