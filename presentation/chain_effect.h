#pragma once
// ChainEffect: a beam stretched between two objects. Every frame, when both
// ends exist, are active in the scene and neither is on the layer named
// "Hide", the object sits at beginObj, looks at endObj (with endObj's up as
// up) and is scaled to (1, 1, distance between the ends); otherwise it is
// scaled to nothing. Main thread only.

#include "engine/render/camera.h"
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"

namespace tessera {

class ChainEffect : public engine::Component {
 public:
  engine::Ref<engine::SceneObject> beginObj;
  engine::Ref<engine::SceneObject> endObj;

  // The "Hide" layer's number, looked up once per engine (-1 when there is none).
  static int hideLayer();

  void Update() override;
};

// FrameSyncHandler: copies another object's placement every frame (world
// position, local scale, world rotation).
class FrameSyncHandler : public engine::Component {
 public:
  engine::Ref<engine::SceneObject> targetGo;
  engine::Ref<engine::Camera> targetCamera;

  // targetGo = go, and targetCamera = its camera when it has one.
  void SetTarget(engine::SceneObject* go);
  void Update() override;
};

}  // namespace tessera
