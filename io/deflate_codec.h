#pragma once
// Whole-buffer zlib (RFC 1950) and gzip (RFC 1952) streams through
// libdeflate. Each thread keeps its own compressor per level and one
// decompressor, so every function is thread-safe.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace tessera {

class CompressionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class StreamFormat { Zlib, Gzip };

// Output never exceeds this unless a caller asks for more: a hostile stream
// must not make the process allocate without bound.
inline constexpr size_t DEFAULT_MAX_INFLATED_SIZE = size_t(512) << 20;
inline constexpr size_t ZLIB_DEFLATE_BELOW = size_t(64) << 10;

// `level` is on zlib's scale, 0 (stored) to 9 (best). Inputs below
// ZLIB_DEFLATE_BELOW bytes go through zlib itself (a reused stream per
// thread), larger ones through libdeflate, whose level 8 stands for zlib's
// level 9 there: on script and JSON text it compresses better than zlib's 9
// in less time (libdeflate's own level 9 is slower than zlib's, and below
// 64 KiB its table set-up makes it slower than zlib).
std::vector<uint8_t> DeflateStream(StreamFormat format, std::span<const uint8_t> input, int level = 9);

// Inflates one complete stream. Damaged or truncated input, or output larger
// than `maxOutput`, throws CompressionError; the call never waits for more
// input. Bytes after the end of the stream are ignored.
std::vector<uint8_t> InflateStream(StreamFormat format, std::span<const uint8_t> input,
                                   size_t maxOutput = DEFAULT_MAX_INFLATED_SIZE);

}  // namespace tessera
