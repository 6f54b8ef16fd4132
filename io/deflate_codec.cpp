#include "io/deflate_codec.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <string>

namespace tessera {
namespace {

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

libdeflate_compressor* Compressor(int level) {
  thread_local std::array<std::unique_ptr<libdeflate_compressor, CompressorFree>, 13> compressors;
  auto& slot = compressors[size_t(level)];
  if (!slot) slot.reset(libdeflate_alloc_compressor(level));
  if (!slot) throw std::bad_alloc();
  return slot.get();
}

libdeflate_decompressor* Decompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(libdeflate_alloc_decompressor());
  if (!decompressor) throw std::bad_alloc();
  return decompressor.get();
}

const char* Name(StreamFormat format) { return format == StreamFormat::Zlib ? "zlib" : "gzip"; }

// The gzip trailer's size field (mod 2^32) is only a hint: it is not trusted.
size_t FirstGuess(StreamFormat format, std::span<const uint8_t> input, size_t maxOutput) {
  size_t guess = std::max<size_t>(input.size() * 4, 4096);
  if (format == StreamFormat::Gzip && input.size() >= 18) {
    const uint8_t* t = input.data() + input.size() - 4;
    size_t isize = size_t(t[0]) | size_t(t[1]) << 8 | size_t(t[2]) << 16 | size_t(t[3]) << 24;
    if (isize > 0) guess = isize;
  }
  return std::min(guess, maxOutput);
}

}  // namespace

std::vector<uint8_t> DeflateStream(StreamFormat format, std::span<const uint8_t> input, int level) {
  level = std::clamp(level, 0, 12);
  libdeflate_compressor* c = Compressor(level);
  size_t bound = format == StreamFormat::Zlib ? libdeflate_zlib_compress_bound(c, input.size())
                                              : libdeflate_gzip_compress_bound(c, input.size());
  std::vector<uint8_t> out(bound);
  size_t n = format == StreamFormat::Zlib ? libdeflate_zlib_compress(c, input.data(), input.size(), out.data(), bound)
                                          : libdeflate_gzip_compress(c, input.data(), input.size(), out.data(), bound);
  if (n == 0) throw CompressionError(std::string(Name(format)) + " compression failed");
  out.resize(n);
  return out;
}

std::vector<uint8_t> InflateStream(StreamFormat format, std::span<const uint8_t> input, size_t maxOutput) {
  libdeflate_decompressor* d = Decompressor();
  size_t capacity = FirstGuess(format, input, maxOutput);
  std::vector<uint8_t> out;
  for (;;) {
    out.resize(capacity);
    size_t inUsed = 0, outUsed = 0;
    libdeflate_result r =
        format == StreamFormat::Zlib
            ? libdeflate_zlib_decompress_ex(d, input.data(), input.size(), out.data(), out.size(), &inUsed, &outUsed)
            : libdeflate_gzip_decompress_ex(d, input.data(), input.size(), out.data(), out.size(), &inUsed, &outUsed);
    if (r == LIBDEFLATE_SUCCESS) {
      out.resize(outUsed);
      return out;
    }
    if (r != LIBDEFLATE_INSUFFICIENT_SPACE) {
      throw CompressionError(std::string("Uncompress error: the data is not a complete ") + Name(format) +
                             " stream (damaged or truncated)");
    }
    if (capacity >= maxOutput) {
      throw CompressionError(std::string("Uncompress error: the ") + Name(format) + " stream inflates to more than " +
                             std::to_string(maxOutput) + " bytes");
    }
    capacity = capacity > maxOutput / 2 ? maxOutput : capacity * 2;
  }
}

}  // namespace tessera
