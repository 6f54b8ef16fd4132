#pragma once
// AttachCameraHandler: extra cameras stacked on the main camera of its
// object, for drawing layers in order. Each new camera copies the main
// camera's settings, draws the layers of its mask at its own depth and
// lives on a child object "attachCamera<n>". The camera with the lowest
// depth is the background camera (bgCamera): it clears the picture, every
// other camera clears depth only. Rect, enabling and field of view apply to
// the attached cameras, background colour to bgCamera. Main thread only.

#include <vector>

#include "engine/render/camera.h"
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"

namespace tessera {

class AttachCameraHandler : public engine::Component {
 public:
  engine::Ref<engine::Camera> camera;
  engine::Ref<engine::Camera> bgCamera;
  std::vector<engine::Ref<engine::Camera>> attachCameras;

  // A new camera drawing `layerMask` at `depth` (see the file comment).
  // Throws std::runtime_error when the handler's object has no camera.
  engine::Camera* NewAttachCamera(int layerMask, int depth);
  void SetRect(engine::Rect r);
  void SetEnabled(bool b);
  void SetFieldOfView(int fov);
  void SetBackgroudColor(engine::Color c);
  engine::Color GetBackgroundColor();

 private:
  // Takes the object's own camera as camera and bgCamera on first use.
  void EnsureCameras();
  template <class F>
  void ForEachAttached(F f) {
    for (const auto& ref : attachCameras) {
      if (engine::Camera* c = ref.get()) f(*c);
    }
  }
};

}  // namespace tessera
