/*
 * Compares a version manifest with the installed resource version and the given time, and turns
 * the first failed test into a message.
 */
#include "update/engine/manifest_freshness.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>

namespace tessera {

std::string ManifestFreshness::Problem(const VersionConfig& manifest, int installedResVersion, int64_t now) {
  if (manifest.resVersion < installedResVersion) {
    return fmt::format("VersionConfig is older than the installed version: resVersion {0} < {1}", manifest.resVersion,
                       installedResVersion);
  }
  // Without an expiry time there is no limit. The expiry second itself still passes: with expires
  // at 100, now = 100 is accepted and 101 refused.
  if (manifest.expires && now > *manifest.expires) {
    return fmt::format("VersionConfig expired at {0:%Y-%m-%d %H:%M:%S} UTC",
                       std::chrono::sys_seconds(std::chrono::seconds(*manifest.expires)));
  }
  return {};
}

int64_t ManifestFreshness::NowUnixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace tessera
