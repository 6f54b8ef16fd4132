/*
 * Writes each byte as two hex digits, high half first: 0x2F becomes 2f in lower case, and no bytes
 * give an empty string.
 */
#include "io/hex_text.h"

namespace tessera {

std::string ToHex(std::span<const uint8_t> bytes, HexCase letterCase) {
  const char* digits = letterCase == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out(bytes.size() * 2, '0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 0xF];
  }
  return out;
}

}  // namespace tessera
