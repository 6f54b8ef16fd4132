/*
 * Turns JSON text or a file into the record; a read failure returns before parsing, so callers get
 * one error type for both stages.
 */
#include "update/andriod_update_info.h"

#include "update/config_file.h"
#include "update/json_record.h"

namespace tessera {

ReadResult<AndriodUpdateInfo> AndriodUpdateInfo::Parse(std::string_view json) {
  return ReadJsonRecord<AndriodUpdateInfo>(json);
}

ReadResult<AndriodUpdateInfo> AndriodUpdateInfo::ReadFile(const std::filesystem::path& path) {
  auto text = ReadConfigText(path);
  if (!text) return ReadError{text.error()};
  return Parse(text.value());
}

}  // namespace tessera
