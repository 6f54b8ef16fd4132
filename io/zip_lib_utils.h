#pragma once
// In-memory zlib streams: the one form of every compressed file the
// framework writes (resource configurations, compressed JSON and text,
// downloads asked to be inflated). Output is RFC 1950: two-byte header,
// deflate data at level 9, Adler-32 trailer.
//
// Thread-safe: each thread has its own compressor, so CompressThread is the
// same as Compress; it only logs through the engine's log instead of the
// logging facade, for use on threads that must not queue log lines.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "io/deflate_codec.h"

namespace tessera {

class ZipLibUtils {
 public:
  // A zlib stream of `input`. Empty input logs
  // "Compress error inputBytes Len = 0" as an error and is returned as is.
  static std::vector<uint8_t> Compress(std::span<const uint8_t> input);
  static std::vector<uint8_t> CompressThread(std::span<const uint8_t> input);

  // Inflates a zlib stream. Empty input logs
  // "Uncompress error inputBytes Len = 0" and is returned as is. Damaged or
  // truncated data throws CompressionError at once (it never waits), as does
  // a stream inflating to more than `maxOutput` bytes.
  static std::vector<uint8_t> Uncompress(std::span<const uint8_t> input,
                                         size_t maxOutput = DEFAULT_MAX_INFLATED_SIZE);

  // Read the whole source, compress or inflate it, write the result as the
  // whole of `desc`. Any failure is logged as an exception and gives false.
  static bool CompressFile(const std::filesystem::path& source, const std::filesystem::path& desc);
  static bool UnCompressFile(const std::filesystem::path& source, const std::filesystem::path& desc);
};

}  // namespace tessera
