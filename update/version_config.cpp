/*
 * Reads and writes the version manifest as JSON and formats its numbers for display. Reading
 * reports failures through ReadResult, while writing returns nothing.
 */
#include "update/version_config.h"

#include "update/config_file.h"
#include "update/json_record.h"

namespace tessera {

ReadResult<VersionConfig> VersionConfig::Parse(std::string_view json) { return ReadJsonRecord<VersionConfig>(json); }

ReadResult<VersionConfig> VersionConfig::ReadFile(const std::filesystem::path& path) {
  auto text = ReadConfigText(path);
  // The result types differ, so the error text is wrapped again for the caller.
  if (!text) return ReadError{text.error()};
  return Parse(text.value());
}

void VersionConfig::SaveFile(const std::filesystem::path& path) const {
  std::string json = JsonHelper::ToJson(*this, true);
  // The span only views `json`, which must stay alive until the write returns.
  WriteConfigFile(path, std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()), false);
}

// Versions 1, 21 and 5 give "1.21.5".
std::string VersionConfig::ResVersion() const {
  return std::to_string(frameworkVer) + "." + std::to_string(dllVersion) + "." + std::to_string(resVersion);
}

// helpUrl and resSize are left out of this text.
std::string VersionConfig::ToString() const {
  return "frameworkVer: " + std::to_string(frameworkVer) + "\ndllVersion: " + std::to_string(dllVersion) +
         "\nresVersion: " + std::to_string(resVersion) + "\nforceUpdate: " + (forceUpdate ? "True" : "False");
}

}  // namespace tessera
