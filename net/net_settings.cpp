/*
 * Turns hexadecimal settings text into the packet key and mask byte. LoadNetSettings reads the
 * whole file and hands it to ParseNetSettings, which takes both members through ParseHex64. The
 * first problem ends the parse, so a result holds either complete settings or a message.
 */
#include "net/net_settings.h"

#include <fstream>
#include <sstream>

#include <rapidjson/document.h>

#include "net/net_build_settings.h"

namespace tessera {

NetSettings BuiltInNetSettings() {
  return {build::NET_PACKET_KEY, build::NET_PACKET_MASK_BYTE};
}

std::optional<std::uint64_t> ParseHex64(std::string_view text) {
  // Sixteen digits of four bits fill the 64 exactly, so the shift below never pushes a digit out.
  if (text.empty() || text.size() > 16) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    // For "1f" the value goes from 0 to 1, then to 16 + 15 = 31.
    value = (value << 4) | static_cast<std::uint64_t>(digit);
  }
  return value;
}

NetSettingsResult ParseNetSettings(std::string_view json) {
  rapidjson::Document doc;
  doc.Parse(json.data(), json.size());
  if (doc.HasParseError() || !doc.IsObject()) return {std::nullopt, "net settings: not a JSON object"};
  auto hexMember = [&](const char* name, std::size_t maxDigits) -> std::optional<std::uint64_t> {
    if (!doc.HasMember(name) || !doc[name].IsString()) return std::nullopt;
    const rapidjson::Value& value = doc[name];
    std::string_view text(value.GetString(), value.GetStringLength());
    // Checked before parsing because ParseHex64 takes up to 16 digits: a mask of "1ff" would
    // otherwise be cut to ff by the uint8_t cast.
    if (text.size() > maxDigits) return std::nullopt;
    return ParseHex64(text);
  };
  auto key = hexMember("packetKey", 16);
  if (!key) return {std::nullopt, "net settings: \"packetKey\" must be 1 to 16 hexadecimal digits"};
  auto mask = hexMember("packetMaskByte", 2);
  if (!mask) return {std::nullopt, "net settings: \"packetMaskByte\" must be 1 or 2 hexadecimal digits"};
  return {NetSettings{*key, static_cast<std::uint8_t>(*mask)}, {}};
}

NetSettingsResult LoadNetSettings(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {std::nullopt, "net settings: cannot open " + path};
  std::ostringstream text;
  text << in.rdbuf();
  auto result = ParseNetSettings(text.str());
  if (!result) result.error += " (" + path + ")";
  return result;
}

}  // namespace tessera
