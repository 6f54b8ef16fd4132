/*
 * Converts configuration files between their stored bytes and memory. Reading reports file and
 * compression errors as ReadError values, while writing throws them. A write optionally
 * compresses, fills a temporary file and renames it over the target, removing the temporary if
 * either step fails.
 */
#include "update/config_file.h"

#include <atomic>
#include <string>
#include <system_error>
#include <thread>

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
    // The span now points into packed, which must therefore live until the write is done.
    bytes = packed;
  }
  // A name of its own per write, so concurrent saves of one file never share it.
  static std::atomic<uint64_t> counter{0};
  std::filesystem::path temp = path;
  temp += ".tmp" + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()) % 100000) + "_" +
          std::to_string(counter++);
  try {
    WriteFileBytes(temp, bytes);
    std::filesystem::rename(temp, path);
  } catch (const std::filesystem::filesystem_error& e) {
    // The error_code overload keeps a failed removal from throwing and hiding the original error.
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    // Filesystem errors, such as a failed rename, become FileError so that callers catch one type.
    throw FileError("Could not write file " + path.string() + ": " + e.code().message());
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    throw;
  }
}

}  // namespace tessera
