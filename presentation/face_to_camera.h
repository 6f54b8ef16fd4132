#pragma once
// FaceToCamera: a billboard. Every frame the object turns to look along the
// camera's forward direction (its back when reverseFace), with the camera's
// up as up, so it always shows the same face to the camera. The camera is
// targetCamera, or the main camera when none is set at start; with no
// camera at all the component switches itself off. Main thread only.

#include "engine/render/camera.h"
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"

namespace tessera {

class FaceToCamera : public engine::Component {
 public:
  engine::Ref<engine::Camera> targetCamera;
  bool reverseFace = false;

  void Start() override;
  void Update() override;

 private:
  engine::Ref<engine::Camera> camera_;
};

}  // namespace tessera
