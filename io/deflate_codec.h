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

std::vector<uint8_t> DeflateStream(StreamFormat format, std::span<const uint8_t> input, int level = 9);

// Inflates one complete stream. Damaged or truncated input, or output larger
// than `maxOutput`, throws CompressionError; the call never waits for more
// input. Bytes after the end of the stream are ignored.
std::vector<uint8_t> InflateStream(StreamFormat format, std::span<const uint8_t> input,
                                   size_t maxOutput = DEFAULT_MAX_INFLATED_SIZE);

}  // namespace tessera
