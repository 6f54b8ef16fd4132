/*
 * Compresses and inflates whole buffers in zlib or gzip format. DeflateStream picks zlib or
 * libdeflate by input size. InflateStream uses libdeflate, which needs its output buffer up front,
 * so it starts from FirstGuess and grows the buffer until the result fits or the caller's cap is
 * reached. The codec states are thread_local and reused, so calls need no lock.
 */
#include "io/deflate_codec.h"

#include <libdeflate.h>
#include <zlib.h>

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

// `level` indexes the ten slots and must be 0 to 9. The thread's array keeps ownership, so callers
// must not free the result.
libdeflate_compressor* Compressor(int level) {
  thread_local std::array<std::unique_ptr<libdeflate_compressor, CompressorFree>, 10> compressors;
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

// zlib's deflate with a stream kept per thread, format and level, reset
// before each use so small inputs pay no set-up.
class ZlibDeflater {
 public:
  ~ZlibDeflater() {
    // Only slots that passed deflateInit2 hold zlib memory to release.
    for (auto& s : streams_) {
      if (s.ready) deflateEnd(&s.zs);
    }
  }
  std::vector<uint8_t> Run(StreamFormat format, std::span<const uint8_t> input, int level) {
    // Slots 0 to 9 are zlib and 10 to 19 gzip: gzip at level 6 uses slot 16.
    Slot& slot = streams_[size_t(format == StreamFormat::Gzip) * 10 + size_t(level)];
    if (!slot.ready) {
      // Adding 16 to the window bits makes zlib write a gzip header and trailer.
      int windowBits = format == StreamFormat::Gzip ? 16 + MAX_WBITS : MAX_WBITS;
      if (deflateInit2(&slot.zs, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
      slot.ready = true;
    } else {
      // Keeps the allocated memory but zeroes the counters, including total_out, which sizes the
      // result below.
      deflateReset(&slot.zs);
    }
    // With a buffer of deflateBound's size one Z_FINISH call can end the stream, so any other
    // outcome is an error.
    std::vector<uint8_t> out(deflateBound(&slot.zs, uLong(input.size())));
    slot.zs.next_in = const_cast<Bytef*>(input.data());
    slot.zs.avail_in = uInt(input.size());
    slot.zs.next_out = out.data();
    slot.zs.avail_out = uInt(out.size());
    if (deflate(&slot.zs, Z_FINISH) != Z_STREAM_END) throw CompressionError("zlib compression failed");
    out.resize(slot.zs.total_out);
    return out;
  }

 private:
  // A z_stream must stay at its address once initialised, because zlib's internal state points
  // back to it.
  struct Slot {
    z_stream zs{};
    bool ready = false;
  };
  std::array<Slot, 20> streams_;
};

const char* Name(StreamFormat format) { return format == StreamFormat::Zlib ? "zlib" : "gzip"; }

// The gzip trailer's size field (mod 2^32) is only a hint: it is not trusted.
size_t FirstGuess(StreamFormat format, std::span<const uint8_t> input, size_t maxOutput) {
  size_t guess = std::max<size_t>(input.size() * 4, 4096);
  // 18 bytes is a 10-byte header plus an 8-byte trailer, the least a gzip stream can frame.
  if (format == StreamFormat::Gzip && input.size() >= 18) {
    const uint8_t* t = input.data() + input.size() - 4;
    // Little-endian: the bytes 00 10 00 00 give 4096.
    size_t isize = size_t(t[0]) | size_t(t[1]) << 8 | size_t(t[2]) << 16 | size_t(t[3]) << 24;
    // A zero keeps the general guess, since a capacity of 0 would never grow by doubling.
    if (isize > 0) guess = isize;
  }
  return std::min(guess, maxOutput);
}

}  // namespace

std::vector<uint8_t> DeflateStream(StreamFormat format, std::span<const uint8_t> input, int level) {
  level = std::clamp(level, 0, 9);
  if (input.size() < ZLIB_DEFLATE_BELOW) {
    thread_local ZlibDeflater zlib;
    return zlib.Run(format, input, level);
  }
  libdeflate_compressor* c = Compressor(level == 9 ? 8 : level);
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
    // Each retry inflates from the start again; libdeflate keeps no partial progress.
    out.resize(capacity);
    size_t inUsed = 0, outUsed = 0;
    // Passing outUsed lets a stream shorter than the buffer succeed; without it libdeflate demands
    // an exact fit.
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
    // Comparing with half the cap avoids overflow. With a cap of 10000 the capacity goes 4096,
    // 8192, 10000, and then the check above throws.
    capacity = capacity > maxOutput / 2 ? maxOutput : capacity * 2;
  }
}

}  // namespace tessera
