#pragma once
// Credentials of the push service, from the member "services" of the
// settings file "GameSettingDataV2" (read on first use):
//
//   "pushAndroidAccessId": "2100000000", "pushAndroidAccessKey": "A1B2C3D4E5F6",
//   "pushIosAccessId": "2200000000",     "pushIosAccessKey": "F6E5D4C3B2A1"
//
// The analytics id, crash-report key and WeChat id are GameConfig's.
// Never logged. Static, main thread only; cleared with the engine.

#include <string>
#include <string_view>

namespace tessera {

struct PushSettings {
  std::string androidAccessId;
  std::string androidAccessKey;
  std::string iosAccessId;
  std::string iosAccessKey;
};

class MediaSettings {
 public:
  static const PushSettings& Push();
  static void SetPush(PushSettings settings);
  static PushSettings ParsePush(std::string_view settingsJson);
};

}  // namespace tessera
