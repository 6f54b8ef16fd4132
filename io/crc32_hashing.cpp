#include "io/crc32_hashing.h"

#include <libdeflate.h>

#include <stdexcept>

#include "logging/game_debug.h"
#include "io/byte_array.h"
#include "io/file_io.h"
#include "io/text_encoding.h"

namespace tessera {

uint32_t CRC32Hashing::HashString(std::string_view sourceString) { return HashBytes(AsBytes(sourceString)); }

uint32_t CRC32Hashing::HashString(std::string_view encode, std::string_view sourceString) {
  return HashBytes(EncodeText(sourceString, encode));
}

uint32_t CRC32Hashing::HashBytes(std::span<const uint8_t> bytes) {
  return libdeflate_crc32(0, bytes.data(), bytes.size());
}

uint32_t CRC32Hashing::HashBytes(const ByteArray* byteArray) {
  if (!byteArray) throw std::invalid_argument("CRC32Hashing.HashBytes: byteArray is null");
  return HashBytes(byteArray->bytes());
}

uint32_t CRC32Hashing::HashFile(const std::filesystem::path& path) {
  try {
    uint32_t crc = 0;
    // Each chunk continues from the previous chunk's value, so the result equals one pass over the
    // whole file.
    ForEachFileChunk(path, 256 * 1024,
                     [&](std::span<const uint8_t> chunk) { crc = libdeflate_crc32(crc, chunk.data(), chunk.size()); });
    return crc;
  } catch (const std::exception& e) {
    GameDebug::LogError(e.what());
    // An empty file also gives 0, so only the log tells a failure from it.
    return 0;
  }
}

}  // namespace tessera
