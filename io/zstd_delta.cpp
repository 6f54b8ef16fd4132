/*
 * Creates and applies zstd deltas that use the old file as a reference prefix. MakeZstdDelta
 * compresses in memory, while ApplyZstdDelta decodes the delta chunk by chunk and sends each
 * output piece through the size limit, the MD5, the CRC-32 and the output file. Both sides need
 * the same base bytes, and both size their window with WindowLogFor.
 */
#include "io/zstd_delta.h"

#include <libdeflate.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <memory>

#include "io/digest.h"
#include "io/file_io.h"
#include "io/hex_text.h"

namespace tessera {
namespace {

// Slow enough to find the matches an edit leaves, fast enough to publish
// hundreds of large files.
constexpr int kDeltaLevel = 15;

struct CCtxFree {
  void operator()(ZSTD_CCtx* ctx) const { ZSTD_freeCCtx(ctx); }
};
struct DCtxFree {
  void operator()(ZSTD_DCtx* ctx) const { ZSTD_freeDCtx(ctx); }
};

// zstd returns errors inside the same size_t as its results, so a code has to pass through here
// before it is used as a length.
void Check(size_t code, const char* what) {
  if (ZSTD_isError(code)) throw DeltaError(std::string(what) + ": " + ZSTD_getErrorName(code));
}

// The smallest window that reaches from the end of the new file back to the
// start of the old one.
int WindowLogFor(uint64_t bytes) {
  // Rounds log2 up: 1024 bytes give bit_width(1023) = 10, 1025 give 11. Zero is handled apart
  // because 0 - 1 would wrap around and give 64.
  int log = bytes <= 1 ? 0 : int(std::bit_width(bytes - 1));
  ZSTD_bounds bounds = ZSTD_cParam_getBounds(ZSTD_c_windowLog);
  return std::clamp(log, bounds.lowerBound, bounds.upperBound);
}

}  // namespace

std::vector<uint8_t> MakeZstdDelta(std::span<const uint8_t> base, std::span<const uint8_t> target) {
  std::unique_ptr<ZSTD_CCtx, CCtxFree> ctx(ZSTD_createCCtx());
  if (!ctx) throw DeltaError("zstd: out of memory");
  Check(ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_compressionLevel, kDeltaLevel), "zstd level");
  Check(ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_enableLongDistanceMatching, 1), "zstd long matching");
  Check(ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_windowLog, WindowLogFor(base.size() + target.size())),
        "zstd window");
  Check(ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_checksumFlag, 1), "zstd checksum");
  // The base is referenced, not copied, so it must stay in place until ZSTD_compress2 returns.
  Check(ZSTD_CCtx_refPrefix(ctx.get(), base.data(), base.size()), "zstd prefix");
  // Room for the worst case, so a single call can finish the frame; the vector is cut to the real
  // length afterwards.
  std::vector<uint8_t> out(ZSTD_compressBound(target.size()));
  size_t written = ZSTD_compress2(ctx.get(), out.data(), out.size(), target.data(), target.size());
  Check(written, "zstd delta");
  out.resize(written);
  return out;
}

AppliedDelta ApplyZstdDelta(std::span<const uint8_t> base, const std::filesystem::path& delta,
                            const std::filesystem::path& out, uint64_t maxBytes) {
  std::unique_ptr<ZSTD_DCtx, DCtxFree> ctx(ZSTD_createDCtx());
  if (!ctx) throw DeltaError("zstd: out of memory");
  // The window is bounded by what the result may be, so a hostile frame
  // cannot make the decoder reserve more.
  Check(ZSTD_DCtx_setParameter(ctx.get(), ZSTD_d_windowLogMax, WindowLogFor(base.size() + maxBytes)),
        "zstd window");
  Check(ZSTD_DCtx_refPrefix(ctx.get(), base.data(), base.size()), "zstd prefix");

  FileSink sink(out);
  DigestStream md5(DigestKind::MD5);
  AppliedDelta result;
  uint32_t crc = 0;
  std::vector<uint8_t> buffer(ZSTD_DStreamOutSize());
  size_t pending = 1;  // 0 once a whole frame has been decoded
  bool sizeChecked = false;
  // The limit is tested before the write: with maxBytes 100, pieces of 60 and 50 bytes throw at
  // 110, with 60 written.
  auto emit = [&](std::span<const uint8_t> piece) {
    result.size += piece.size();
    if (result.size > maxBytes) throw DeltaError("the delta's result exceeds " + std::to_string(maxBytes) + " bytes");
    md5.Update(piece);
    crc = libdeflate_crc32(crc, piece.data(), piece.size());
    sink.Write(piece);
  };
  ForEachFileChunk(delta, ZSTD_DStreamInSize(), [&](std::span<const uint8_t> chunk) {
    // The frame header is in the first chunk only. A declared size above the limit is refused
    // before any decoding; an unknown size is left to the check in emit.
    if (!sizeChecked) {
      unsigned long long declared = ZSTD_getFrameContentSize(chunk.data(), chunk.size());
      if (declared == ZSTD_CONTENTSIZE_ERROR) throw DeltaError("not a zstd delta");
      if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared > maxBytes) {
        throw DeltaError("the delta's result exceeds " + std::to_string(maxBytes) + " bytes");
      }
      sizeChecked = true;
    }
    ZSTD_inBuffer in{chunk.data(), chunk.size(), 0};
    // One chunk can decode to more than the buffer holds, so the decoder is called until the chunk
    // is used up.
    while (in.pos < in.size) {
      if (pending == 0) throw DeltaError("bytes after the end of the delta");
      ZSTD_outBuffer piece{buffer.data(), buffer.size(), 0};
      pending = ZSTD_decompressStream(ctx.get(), &piece, &in);
      Check(pending, "zstd delta");
      emit({buffer.data(), piece.pos});
    }
  });
  // The decoder may still hold output after the last input byte.
  while (pending != 0 && sizeChecked) {
    ZSTD_inBuffer in{nullptr, 0, 0};
    ZSTD_outBuffer piece{buffer.data(), buffer.size(), 0};
    pending = ZSTD_decompressStream(ctx.get(), &piece, &in);
    Check(pending, "zstd delta");
    // No output without new input means the frame is cut short. Stopping here avoids an endless
    // loop, and the test below reports it.
    if (piece.pos == 0) break;
    emit({buffer.data(), piece.pos});
  }
  if (!sizeChecked || pending != 0) throw DeltaError("the delta ends early");
  sink.Close();
  std::array<uint8_t, 20> digest{};
  size_t length = md5.End(digest);
  // Only the first `length` bytes of the larger buffer belong to the digest.
  result.md5 = ToHex(std::span(digest.data(), length), HexCase::Upper);
  result.crc = crc;
  return result;
}

}  // namespace tessera
