#pragma once
// With signed updates a version manifest must also be fresh: one naming an
// older resource version than the installed one (a stale CDN node, or a
// replayed older signed manifest) or one past its "expires" time (a
// replay that would freeze the device on an old version) is refused.

#include <cstdint>
#include <string>

#include "update/version_config.h"

namespace tessera {

struct ManifestFreshness {
  // Empty when `manifest` may be used; otherwise the fatal message.
  static std::string Problem(const VersionConfig& manifest, int installedResVersion, int64_t nowUnixSeconds);
  static int64_t NowUnixSeconds();
};

}  // namespace tessera
