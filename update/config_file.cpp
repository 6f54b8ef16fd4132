#include "update/config_file.h"

#include <string>
#include <system_error>

#include "io/deflate_codec.h"
#include "io/file_io.h"

namespace tessera {

ReadResult<std::vector<uint8_t>> DecodeConfigBytes(std::span<const uint8_t> bytes, bool compressed) {
  if (!compressed) return std::vector<uint8_t>(bytes.begin(), bytes.end());
  try {
    return InflateStream(StreamFormat::Zlib, bytes);
  } catch (const CompressionError& e) {
    return ReadError{std::string("not a zlib stream: ") + e.what()};
  }
}

ReadResult<std::string> ReadConfigText(const std::filesystem::path& path) {
  try {
    auto bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
  } catch (const FileError& e) {
    return ReadError{e.what()};
  }
}

void WriteConfigFile(const std::filesystem::path& path, std::span<const uint8_t> bytes, bool compress) {
  std::vector<uint8_t> packed;
  if (compress) {
    packed = DeflateStream(StreamFormat::Zlib, bytes, 9);
    bytes = packed;
  }
  ReplaceFileBytes(path, bytes);
}

}  // namespace tessera
