/*
 * Decides from a device's id whether it takes the manifest's version now or waits. DeviceId
 * supplies the id, Bucket hashes it and Includes compares the bucket with the percentage. HoldBack
 * ties these together and rewrites resVersion in place, so it has to run before that field is used
 * as the update's target.
 */
#include "update/engine/staged_rollout.h"

#include <fmt/format.h>

#include <algorithm>
#include <random>

#include "io/file_io.h"
#include "io/md5_hashing.h"
#include "logging/game_debug.h"

namespace tessera {

int StagedRollout::Bucket(std::string_view deviceId) {
  std::string digest = MD5Hashing::HashString(deviceId);
  // Eight hex digits give a 32-bit number: 0001e240 is 123456, which falls in bucket 3456.
  return int(std::stoul(digest.substr(0, 8), nullptr, 16) % BUCKETS);
}

bool StagedRollout::Includes(std::string_view deviceId, double percent) {
  // At 12.5 percent the limit is 1250, so buckets 0 to 1249 are included.
  return Bucket(deviceId) < percent * (BUCKETS / 100);
}

std::string StagedRollout::DeviceId(std::string platformId, const std::filesystem::path& dataFolder) {
  if (!platformId.empty()) return platformId;
  const std::filesystem::path path = dataFolder / DEVICE_ID_FILE;
  try {
    if (std::filesystem::exists(path)) {
      std::vector<uint8_t> kept = ReadFileBytes(path);
      if (!kept.empty()) return {kept.begin(), kept.end()};
    }
    std::random_device random;
    std::string generated = fmt::format("{:08x}{:08x}{:08x}{:08x}", random(), random(), random(), random());
    WriteFileBytes(path, std::span(reinterpret_cast<const uint8_t*>(generated.data()), generated.size()));
    return generated;
  } catch (const std::exception& e) {
    GameDebug::LogError(std::string("rollout device id: ") + e.what());
    return {};
  }
}

bool StagedRollout::HoldBack(VersionConfig& manifest, std::string_view deviceId, int installedVersion) {
  if (!manifest.rollout || *manifest.rollout >= 100) return false;
  int bucket = Bucket(deviceId);
  // A device without an id is held back at any rollout below 100.
  if (!deviceId.empty() && Includes(deviceId, *manifest.rollout)) {
    GameDebug::Log(fmt::format("rollout {}%: this device (bucket {}) takes version {}", *manifest.rollout, bucket,
                               manifest.resVersion));
    return false;
  }
  // With resVersion 120 and rolloutFrom 110, a device on 115 stays there, and one on 100 gets 110.
  int keptOn = std::min(manifest.resVersion, std::max(installedVersion, manifest.rolloutFrom.value_or(0)));
  GameDebug::Log(fmt::format("rollout {}%: this device (bucket {}) stays on version {} until version {} reaches it",
                             *manifest.rollout, bucket, keptOn, manifest.resVersion));
  manifest.resVersion = keptOn;
  return true;
}

}  // namespace tessera
