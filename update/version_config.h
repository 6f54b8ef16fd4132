#pragma once
// VersionConfig: the version manifest on the CDN ("versionConfig.json"):
// the newest framework, code-library and resource versions and whether a
// new client package is mandatory. A copy is kept in the data folder.

#include <filesystem>
#include <string>
#include <string_view>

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

  TESSERA_JSON_FIELDS(frameworkVer, dllVersion, resVersion, forceUpdate, helpUrl, resSize)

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
