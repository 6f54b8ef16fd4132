/*
 * Chooses a camera once at start, then matches its view direction, not the line to its position,
 * so objects across the screen all turn the same way.
 */
#include "presentation/face_to_camera.h"

#include "presentation/look_at.h"

namespace tessera {

void FaceToCamera::Start() {
  camera_ = targetCamera ? targetCamera.get() : engine::Camera::main();
  if (!camera_) set_enabled(false);
}

void FaceToCamera::Update() {
  engine::Camera* camera = camera_.get();
  if (!camera) return;
  const engine::Quaternion view = camera->transform().rotation();
  const engine::Vector3 forward = view * engine::Vector3{0, 0, reverseFace ? -1.0f : 1.0f};
  transform().set_rotation(LookRotation(forward, view * engine::Vector3{0, 1, 0}));
}

}  // namespace tessera
