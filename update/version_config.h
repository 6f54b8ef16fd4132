#pragma once
// VersionConfig: the version manifest on the CDN ("versionConfig.json"):
// the newest framework, code-library and resource versions and whether a
// new client package is mandatory. A copy is kept in the data folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "io/json_helper.h"
#include "update/read_result.h"

namespace tessera {

class VersionConfig {
 public:
  int frameworkVer = 0;
  int dllVersion = 0;
  int resVersion = 0;  // the newest resource version, also the newest script version
  bool forceUpdate = true;
  std::string helpUrl;
  float resSize = 1.0f;  // divisor of byte counts before they are shown as megabytes
  // Staged rollout: the share of devices (percent) that take `resVersion`;
  // the others are kept on `rolloutFrom`, the last version every device
  // was given (or on what they hold). Absent: every device updates.
  std::optional<double> rollout;
  std::optional<int> rolloutFrom;
  // Signed manifests: the time (Unix seconds, UTC) after which a client
  // refuses the manifest. Absent: no expiry.
  std::optional<int64_t> expires;

  // The rollout members are written only when set, so a manifest without a
  // rollout keeps its form.
  template <class Self, class Visitor>
  static void JsonFields(Self& self, Visitor& visit) {
    visit("frameworkVer", self.frameworkVer);
    visit("dllVersion", self.dllVersion);
    visit("resVersion", self.resVersion);
    visit("forceUpdate", self.forceUpdate);
    visit("helpUrl", self.helpUrl);
    visit("resSize", self.resSize);
    constexpr bool reading = !std::is_const_v<Self>;
    if (reading || self.rollout) visit("rollout", self.rollout);
    if (reading || self.rolloutFrom) visit("rolloutFrom", self.rolloutFrom);
    if (reading || self.expires) visit("expires", self.expires);
  }

  static ReadResult<VersionConfig> Parse(std::string_view json);
  // The copy in the data folder; an error when it is absent or unreadable.
  static ReadResult<VersionConfig> ReadFile(const std::filesystem::path& path);
  // Indented JSON, uncompressed, replacing the file atomically. Throws FileError.
  void SaveFile(const std::filesystem::path& path) const;

  // "{frameworkVer}.{dllVersion}.{resVersion}"
  std::string ResVersion() const;
  // "frameworkVer: 1\ndllVersion: 21\nresVersion: 5\nforceUpdate: True"
  std::string ToString() const;

  static std::string GetFileName() { return "versionConfig.json"; }
  static std::string GetTestFileName() { return "versionConfigTest.json"; }

  bool operator==(const VersionConfig&) const = default;
};

}  // namespace tessera
