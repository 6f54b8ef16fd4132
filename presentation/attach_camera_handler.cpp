/*
 * Builds extra cameras from the object's own camera and tracks which one is the background.
 * NewAttachCamera() and the two colour methods first call EnsureCameras(), so they throw without a
 * camera; the other setters just loop over the attached cameras and do nothing when there are
 * none.
 */
#include "presentation/attach_camera_handler.h"

#include <stdexcept>
#include <string>

namespace tessera {

void AttachCameraHandler::EnsureCameras() {
  if (!camera) camera = sceneObject()->GetComponent<engine::Camera>();
  if (!bgCamera) bgCamera = camera.get();
  if (!camera) throw std::runtime_error("AttachCameraHandler: no camera on " + sceneObject()->name());
}

engine::Camera* AttachCameraHandler::NewAttachCamera(int layerMask, int depth) {
  EnsureCameras();
  auto* object = engine::SceneObject::Create("attachCamera", sceneObject());
  auto* added = object->AddComponent<engine::Camera>();
  // Copying comes first, as it would otherwise overwrite the depth and mask set below.
  added->CopyFrom(*camera.get());
  added->set_depth(float(depth));
  engine::Camera* background = bgCamera.get();
  // A tie keeps the current background: if that is at depth 0, a new camera at 0 or 5 clears depth
  // only, while one at -1 becomes bgCamera.
  if (float(depth) < background->depth()) {
    background->set_clearFlags(engine::CameraClearFlags::Depth);
    bgCamera = added;
  } else {
    added->set_clearFlags(engine::CameraClearFlags::Depth);
  }
  added->set_cullingMask(layerMask);
  attachCameras.emplace_back(added);
  // Named after it joins the list, so numbering starts at 1.
  object->set_name("attachCamera" + std::to_string(attachCameras.size()));
  return added;
}

void AttachCameraHandler::SetRect(engine::Rect r) {
  ForEachAttached([r](engine::Camera& c) { c.set_rect(r); });
}

void AttachCameraHandler::SetEnabled(bool b) {
  ForEachAttached([b](engine::Camera& c) { c.set_enabled(b); });
}

void AttachCameraHandler::SetFieldOfView(int fov) {
  ForEachAttached([fov](engine::Camera& c) { c.set_fieldOfView(float(fov)); });
}

void AttachCameraHandler::SetBackgroudColor(engine::Color c) {
  EnsureCameras();
  bgCamera.get()->set_backgroundColor(c);
}

engine::Color AttachCameraHandler::GetBackgroundColor() {
  EnsureCameras();
  return bgCamera.get()->backgroundColor();
}

}  // namespace tessera
