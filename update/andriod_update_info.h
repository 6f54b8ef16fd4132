#pragma once
// AndriodUpdateInfo: the optional pre-supplied update information
// ("andriodUpdateInfo.json" directly in the data folder), written by an
// outside installer and only read by the client. When `cndUrls` is present
// it replaces the download of the static configuration.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "io/json_helper.h"
#include "update/read_result.h"

namespace tessera {

struct AndriodUpdateInfo {
  std::optional<std::string> cndUrls;  // a complete static configuration as JSON text
  int testMode = 0;                    // not read by the client

  TESSERA_JSON_FIELDS(cndUrls, testMode)

  static constexpr std::string_view FILE_NAME = "andriodUpdateInfo.json";

  static ReadResult<AndriodUpdateInfo> Parse(std::string_view json);
  // An error when the file is absent or unreadable.
  static ReadResult<AndriodUpdateInfo> ReadFile(const std::filesystem::path& path);
};

}  // namespace tessera
