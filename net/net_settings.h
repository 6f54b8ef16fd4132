#pragma once
// The server connection's product build settings: the default packet cipher
// key and the scrambler's fixed mask byte. Their one source is
// settings/net.json; the build compiles them in (BuiltInNetSettings) and a
// peer that ships apart from the client, such as the sample game server, can
// read the same file at run time (LoadNetSettings). The values are secrets of
// the protocol: never log them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessera {

struct NetSettings {
  std::uint64_t packetKey = 0;
  std::uint8_t packetMaskByte = 0;
};

// The values compiled from settings/net.json.
NetSettings BuiltInNetSettings();

// Result of reading a settings text: the settings, or a message saying what
// is wrong with the text.
struct NetSettingsResult {
  std::optional<NetSettings> settings;
  std::string error;
  explicit operator bool() const { return settings.has_value(); }
};

// Parses the JSON object of settings/net.json: "packetKey" (1 to 16
// hexadecimal digits) and "packetMaskByte" (1 or 2 hexadecimal digits).
NetSettingsResult ParseNetSettings(std::string_view json);
NetSettingsResult LoadNetSettings(const std::string& path);

// Parses 1 to 16 hexadecimal digits (no prefix, no sign, no blanks) as an
// unsigned 64-bit number; nullopt for anything else.
std::optional<std::uint64_t> ParseHex64(std::string_view text);

}  // namespace tessera
