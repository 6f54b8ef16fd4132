/*
 * Brings file, text and Base64 input down to two span methods, Compress and Decompress, which turn
 * away empty input before calling the deflate codec in gzip format.
 */
#include "io/gzip_lib_utils.h"

#include "logging/game_debug.h"
#include "io/base64.h"
#include "io/deflate_codec.h"
#include "io/file_io.h"
#include "io/text_encoding.h"

namespace tessera {

std::optional<GZipLibUtils::Bytes> GZipLibUtils::Compress(std::span<const uint8_t> inpuBytes, int level) {
  // Empty files and texts end here too: CompressText("") gives nullopt, not a gzip stream of
  // nothing.
  if (inpuBytes.empty()) {
    GameDebug::LogError("Compress error inputBytes Len = 0");
    return std::nullopt;
  }
  return DeflateStream(StreamFormat::Gzip, inpuBytes, level);
}

std::optional<GZipLibUtils::Bytes> GZipLibUtils::CompressFile(const std::filesystem::path& filePath, int level) {
  // The temporary vector lives until the full expression ends, so the span stays valid during
  // Compress.
  return Compress(ReadFileBytes(filePath), level);
}

std::optional<GZipLibUtils::Bytes> GZipLibUtils::CompressText(std::string_view rawStr, int level) {
  return Compress(AsBytes(rawStr), level);
}

std::optional<GZipLibUtils::Bytes> GZipLibUtils::Decompress(std::span<const uint8_t> inpuBytes) {
  if (inpuBytes.empty()) {
    GameDebug::LogError("Decompress error inputBytes Len = 0");
    return std::nullopt;
  }
  return InflateStream(StreamFormat::Gzip, inpuBytes);
}

std::optional<GZipLibUtils::Bytes> GZipLibUtils::DecompressFile(const std::filesystem::path& filePath) {
  return Decompress(ReadFileBytes(filePath));
}

std::optional<std::string> GZipLibUtils::DecompressBase64Str(std::string_view zippedStr) {
  auto bytes = Decompress(Base64Decode(zippedStr));
  if (!bytes) return std::nullopt;
  // Copied into a string because `bytes` is destroyed on return.
  return std::string(AsText(*bytes));
}

}  // namespace tessera
