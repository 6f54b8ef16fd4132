#pragma once
// gzip streams (RFC 1952) of byte arrays, files and text. Thread-safe.
// Empty input logs "Compress error inputBytes Len = 0" or
// "Decompress error inputBytes Len = 0" as an error and gives no result;
// damaged data throws CompressionError, an unreadable file FileError.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessera {

class GZipLibUtils {
 public:
  using Bytes = std::vector<uint8_t>;

  static std::optional<Bytes> Compress(std::span<const uint8_t> inpuBytes, int level = 9);
  static std::optional<Bytes> CompressBytes(std::span<const uint8_t> inpuBytes) { return Compress(inpuBytes); }
  static std::optional<Bytes> CompressFile(const std::filesystem::path& filePath, int level = 9);
  static std::optional<Bytes> CompressText(std::string_view rawStr, int level = 9);  // the UTF-8 bytes

  static std::optional<Bytes> Decompress(std::span<const uint8_t> inpuBytes);
  static std::optional<Bytes> DecompressBytes(std::span<const uint8_t> inpuBytes) { return Decompress(inpuBytes); }
  static std::optional<Bytes> DecompressFile(const std::filesystem::path& filePath);
  // Base64 text of gzip data, restored to the original text (UTF-8).
  static std::optional<std::string> DecompressBase64Str(std::string_view zippedStr);
};

}  // namespace tessera
