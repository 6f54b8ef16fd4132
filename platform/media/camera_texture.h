#pragma once
// CameraTexture: a live camera picture as a texture, and the desktop's
// camera stand-in. No machine here has a camera: the stand-in devices are
// configured (the desktop settings, or Configure) each with a picture
// file or a folder of pictures (PNG or JPEG, played in name order, looping)
// shown at the requested frame rate on the engine's real-time clock.
//
// The texture's pixels follow the current frame once Refresh() is called
// (readers of a live picture call it first; QRCodeUtil does). A texture
// asked for a size shows its pictures scaled to it; without one, at their
// own size. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/render/texture.h"
#include "platform/desktop_devices.h"

namespace tessera {

struct CameraDevice {
  std::string name;
  bool isFrontFacing = false;
};

// A stand-in camera: its name, facing and a picture file or a folder of pictures.
using CameraStandInDevice = DesktopCamera;

class CameraStandIn {
 public:
  // Replaces the devices of the settings ("cameras" of the desktop settings).
  static void Configure(std::vector<CameraStandInDevice> devices);
  static std::vector<CameraDevice> devices();
  static const CameraStandInDevice* Find(const std::string& name);
};

class CameraTexture : public engine::Texture2D {
 public:
  // Throws std::invalid_argument for a device that does not exist.
  explicit CameraTexture(std::string deviceName);

  const std::string& deviceName() const { return deviceName_; }
  int requestedWidth = 0;   // 0: the pictures' own size
  int requestedHeight = 0;
  float requestedFPS = 30;

  // Starts showing pictures; throws std::runtime_error when the source holds none.
  void Play();
  void Stop();
  bool isPlaying() const { return playing_; }
  // Shows the frame due at the current engine time; true when it changed.
  bool Refresh();

 private:
  std::string deviceName_;
  std::vector<engine::DecodedImage> frames_;
  bool playing_ = false;
  double startTime_ = 0;
  int shown_ = -1;
};

}  // namespace tessera
