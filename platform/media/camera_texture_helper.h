#pragma once
// CameraTextureHelper: the device's cameras and a live camera texture for
// scanning. The device list is read on first use and kept (until the engine
// is torn down). Static, main thread only.

#include <memory>
#include <vector>

#include "platform/media/camera_texture.h"

namespace tessera {

class CameraTextureHelper {
 public:
  static const std::vector<CameraDevice>& CameraDevices();
  static bool HasCameraDevices() { return !CameraDevices().empty(); }
  // A texture (not started) for the first device, skipping front-facing
  // ones when `onlyBackCamera`; width and height are requested only when
  // above 0, and `fps` when at least 1 (else 30). Null when no device fits
  // or the texture cannot be made (logged).
  static std::shared_ptr<CameraTexture> GetNewCameraTexture(int width, int height, bool onlyBackCamera, int fps);
};

}  // namespace tessera
