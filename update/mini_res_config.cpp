/*
 * Moves the substitute table between its JSON file form and memory, and tells whether a request
 * touches a left-out resource. Reading decodes the bytes first and parses the JSON second; a
 * failure of either step returns a ReadError that starts with "miniResConfig: ".
 */
#include "update/mini_res_config.h"

#include "update/config_file.h"
#include "update/json_record.h"
#include "update/res_config.h"

namespace tessera {

ReadResult<MiniResConfig> MiniResConfig::ReadFile(std::span<const uint8_t> bytes, bool isComporess) {
  auto raw = DecodeConfigBytes(bytes, isComporess);
  if (!raw) return ReadError{"miniResConfig: " + raw.error()};
  const auto& text = raw.value();
  auto record = ReadJsonRecord<MiniResConfig>({reinterpret_cast<const char*>(text.data()), text.size()});
  if (!record) return ReadError{"miniResConfig: " + record.error()};
  return record;
}

std::string MiniResConfig::ToJson(bool indented) const { return JsonHelper::ToJson(*this, indented); }

void MiniResConfig::SaveFile(const std::filesystem::path& path, bool indented) const {
  std::string json = ToJson(indented);
  WriteConfigFile(path, std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()), true);
}

bool MiniResConfig::ValidateMiniRes(std::string_view name, const ResConfig& config) const {
  // With no substitutes the dependency walk is skipped altogether.
  if (replaceResConfig.empty()) return false;
  auto listed = [&](std::string_view n) { return replaceResConfig.contains(n); };
  if (listed(name)) return true;
  // These are views into config's own dependency lists, so config must stay unchanged until the
  // loop ends.
  std::vector<std::string_view> deps;
  config.AppendAllDependencies(name, deps);
  for (std::string_view dep : deps) {
    if (listed(dep)) return true;
  }
  return false;
}

}  // namespace tessera
