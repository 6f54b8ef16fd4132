#pragma once
// MiniResConfig: the resources that a reduced ("mini") package leaves out,
// each with the substitute resource used while it is missing.
//
// File form ("miniResConfig.jz"): the record as UTF-8 JSON text, one zlib
// stream: {"replaceResConfig": {"<left-out name>": "<substitute name>", ...}}.
// Indented when saved at once, compact when saved in the background; readers
// accept both.

#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "io/json_helper.h"
#include "update/read_result.h"

namespace tessera {

class ResConfig;

struct MiniResConfig {
  std::map<std::string, std::string, std::less<>> replaceResConfig;

  TESSERA_JSON_FIELDS(replaceResConfig)

  // Parses the file form, inflating first when `isComporess`.
  static ReadResult<MiniResConfig> ReadFile(std::span<const uint8_t> bytes, bool isComporess);
  std::string ToJson(bool indented) const;
  // Writes the JSON text, compressed, replacing the file atomically. Throws
  // FileError when it cannot be written.
  void SaveFile(const std::filesystem::path& path, bool indented) const;

  // True when `name`, or any name in config.GetAllDependencies(name), is a
  // left-out resource: a request for it must wait for the download.
  bool ValidateMiniRes(std::string_view name, const ResConfig& config) const;

  bool operator==(const MiniResConfig&) const = default;
};

}  // namespace tessera
