#pragma once
// One fuzz input of the delta document reader: the bytes are read as
// "resDelta_N.json". Refusal is expected; what reads must write back to a
// text that reads as the same document, and every delta it lists must be
// found by its resource and CRCs. Returns what went wrong, if anything.
// Shared by the fuzz target and the corpus test.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "io/json_helper.h"
#include "update/res_delta_config.h"

namespace tessera::fuzz {

inline std::optional<std::string> CheckResDeltaConfigInput(std::span<const uint8_t> data) {
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  auto parsed = ResDeltaConfig::Parse(text);
  if (!parsed) {
    if (parsed.error().empty()) return "a refusal without a reason";
    return std::nullopt;
  }
  const ResDeltaConfig& config = parsed.value();
  auto again = ResDeltaConfig::Parse(JsonHelper::ToJson(config));
  if (!again) return "its own text is refused: " + again.error();
  if (!(again->Version == config.Version && again->Deltas == config.Deltas)) return "its own text reads differently";
  for (const ResDeltaInfo& delta : config.Deltas) {
    const ResDeltaInfo* found = config.Find(delta.bundleName, delta.CRC, delta.baseCRC);
    if (!found || found->bundleName != delta.bundleName || found->CRC != delta.CRC || found->baseCRC != delta.baseCRC) {
      return "a listed delta is not found";
    }
  }
  (void)ResDeltaConfig::GetRemoteFile(config.Version);
  return std::nullopt;
}

}  // namespace tessera::fuzz
