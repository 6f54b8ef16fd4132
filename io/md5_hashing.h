#pragma once
// Digests with fixed text forms. The update manifests compare digests as
// exact, case-sensitive strings, so the forms are part of those formats:
//   HashString        32 lower-case hex digits (MD5 of the text's bytes)
//   HashBytes/File    32 upper-case hex digits
//   Sha1Signature     40 upper-case hex digits
// No form has separators. Thread-safe (each thread has its own hasher).

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace tessera {

class ByteArray;

class MD5Hashing {
 public:
  // MD5 of the UTF-8 bytes of `sourceString`, lower case.
  static std::string HashString(std::string_view sourceString);
  // MD5 of the text's bytes in `encode` (an iconv name), lower case.
  // Throws EncodingError for an unknown encoding or unencodable text.
  static std::string HashString(std::string_view encode, std::string_view sourceString);
  static std::string HashBytes(std::span<const uint8_t> bytes);
  // Throws std::invalid_argument for a null buffer.
  static std::string HashBytes(const ByteArray* byteArray);
  // MD5 of the whole file; on failure logs the reason as an error and
  // returns the empty string.
  static std::string HashFile(const std::filesystem::path& path);
  // SHA-1 of the text's bytes (ASCII text expected), upper case.
  static std::string Sha1Signature(std::string_view str);
};

}  // namespace tessera
