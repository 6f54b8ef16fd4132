#pragma once
// XXTEA, the corrected block TEA of Wheeler and Needham (delta 0x9E3779B9,
// 6 + 52/n full cycles over n 32-bit words), as the script package uses it.
//
// Bytes become little-endian words (a last partial word is zero-filled).
// Encrypting appends a word holding the data's length in bytes, so the
// result is 4 to 7 bytes longer than the data; decrypting takes that length
// back from the last word. The key is used as 4 words (zero-extended when
// shorter, extra bytes ignored). Empty input gives empty output. A single
// word is left unchanged by the cipher. Stateless and thread-safe.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tessera {

class XXTEA {
 public:
  static std::vector<uint8_t> Encrypt(std::span<const uint8_t> Data, std::span<const uint8_t> Key);
  // Nothing when the length word does not fit the data (a wrong key or a
  // damaged input).
  static std::optional<std::vector<uint8_t>> Decrypt(std::span<const uint8_t> Data, std::span<const uint8_t> Key);

  // In place, on words; k holds at least 4 words.
  static void Encrypt(std::span<uint32_t> v, std::span<const uint32_t, 4> k);
  static void Decrypt(std::span<uint32_t> v, std::span<const uint32_t, 4> k);

  // With IncludeLength a word holding the byte count is appended.
  static std::vector<uint32_t> ToUInt32Array(std::span<const uint8_t> Data, bool IncludeLength);
  // With IncludeLength the byte count comes from the last word; nothing
  // when it does not fit.
  static std::optional<std::vector<uint8_t>> ToByteArray(std::span<const uint32_t> Data, bool IncludeLength);
};

}  // namespace tessera
