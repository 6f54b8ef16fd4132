#pragma once
// CRC-32 of ISO 3309 (the zlib / zip checksum), as unsigned 32-bit values.
// Stateless and thread-safe.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace tessera {

class ByteArray;

class CRC32Hashing {
 public:
  static uint32_t HashString(std::string_view sourceString);  // the UTF-8 bytes
  // The text's bytes in `encode` (an iconv name); throws EncodingError.
  static uint32_t HashString(std::string_view encode, std::string_view sourceString);
  static uint32_t HashBytes(std::span<const uint8_t> bytes);
  // Throws std::invalid_argument for a null buffer.
  static uint32_t HashBytes(const ByteArray* byteArray);
  // CRC of the whole file; on failure logs the reason as an error and
  // returns 0.
  static uint32_t HashFile(const std::filesystem::path& path);
};

}  // namespace tessera
