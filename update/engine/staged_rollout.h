#pragma once
// Staged rollout of a version manifest. Each device falls in a stable
// bucket, 0 to 9999, taken from the MD5 of its device id; a manifest with
// "rollout" P reaches the buckets below P * 100. A device outside keeps
// to the manifest's "rolloutFrom" (the last version given to everyone) or
// to what it holds, whichever is newer: it is never moved back.

#include <filesystem>
#include <string>
#include <string_view>

#include "update/version_config.h"

namespace tessera {

class StagedRollout {
 public:
  static constexpr int BUCKETS = 10000;
  // The name of the data folder's file that keeps a generated id for a
  // device whose platform has none.
  static constexpr std::string_view DEVICE_ID_FILE = "rolloutDeviceId";

  static int Bucket(std::string_view deviceId);
  static bool Includes(std::string_view deviceId, double percent);

  // `platformId` when it is not empty; otherwise an id generated once and
  // kept in `dataFolder`. Empty only when that file can be neither read
  // nor written.
  static std::string DeviceId(std::string platformId, const std::filesystem::path& dataFolder);

  // Applies the rollout of `manifest` for this device: when the device is
  // outside, `resVersion` becomes the version it is kept on. True when it
  // was held back.
  static bool HoldBack(VersionConfig& manifest, std::string_view deviceId, int installedVersion);
};

}  // namespace tessera
