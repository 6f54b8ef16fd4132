#pragma once
// The desktop's stand-ins for a phone's devices, from the member "desktop"
// of the settings file "GameSettingDataV2" (read on first use):
//
//   "desktop": {
//     "microphoneWav": "devices/hello.wav",   // spoken into the microphone when there is no sound card
//     "photoPicture": "devices/photo.jpg",    // what the photo picker "chooses"
//     "cameras": [ { "name": "Back Camera", "isFrontFacing": false, "source": "devices/qr" } ]
//   }
//
// A camera's source is a picture or a folder of pictures. Relative paths
// are taken from the package folder. Every value is optional; the player's
// command line may override the picture (SetPhotoPicture). Static, main
// thread only; cleared with the engine.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessera {

struct DesktopCamera {
  std::string name;
  bool isFrontFacing = false;
  std::string source;
};

struct DesktopDeviceSettings {
  std::string microphoneWav;
  std::string photoPicture;
  std::vector<DesktopCamera> cameras;
};

class DesktopDevices {
 public:
  static const DesktopDeviceSettings& settings();
  static void SetSettings(DesktopDeviceSettings settings);
  static void SetPhotoPicture(std::string path);
  // Reads the member "desktop" of the settings text; relative paths are
  // joined to `base`. A missing member gives empty settings; an unreadable
  // file is logged and gives empty settings.
  static DesktopDeviceSettings ParseSettings(std::string_view settingsJson, const std::filesystem::path& base);
};

}  // namespace tessera
