// Binary deltas: what one makes the other restores exactly, across sizes
// that need a window larger than zstd's default, and a delta that is
// damaged, cut short, too large or applied to another base is an error,
// never a wrong result reported as good.

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <memory>
#include <random>

#include "io/file_io.h"
#include "io/md5_hashing.h"
#include "io/zstd_delta.h"
#include "testing/scratch_folder.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Noise(size_t size, unsigned seed) {
  std::vector<uint8_t> bytes(size);
  std::mt19937 rng(seed);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

// `base` with a region rewritten near its start and a tail appended.
std::vector<uint8_t> Edit(std::vector<uint8_t> base) {
  auto patch = Noise(100, 5);
  if (base.size() > 200) std::copy(patch.begin(), patch.end(), base.begin() + 100);
  auto tail = Noise(500, 6);
  base.insert(base.end(), tail.begin(), tail.end());
  return base;
}

// A frame that does not declare its size, with a small window: only the
// bytes it yields tell how large its result is.
std::vector<uint8_t> UndeclaredSizeFrame(std::span<const uint8_t> content) {
  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> ctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
  ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_contentSizeFlag, 0);
  ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_windowLog, 10);
  std::vector<uint8_t> frame(ZSTD_compressBound(content.size()));
  size_t written = ZSTD_compress2(ctx.get(), frame.data(), frame.size(), content.data(), content.size());
  frame.resize(ZSTD_isError(written) ? 0 : written);
  return frame;
}

class ZstdDeltaTest : public ::testing::Test {
 protected:
  fs::path Write(const std::vector<uint8_t>& bytes) {
    fs::path file = scratch.path() / "delta";
    WriteFileBytes(file, bytes);
    return file;
  }
  testing::ScratchFolder scratch;
  fs::path out = scratch.path() / "out";
};

TEST_F(ZstdDeltaTest, TheDeltaRestoresTheTargetAndIsSmallForASmallEdit) {
  // 9 MiB: the edit at the start of the old file lies beyond zstd's default window from the new file's end.
  for (size_t size : {size_t(0), size_t(1000), size_t(300000), size_t(9) << 20}) {
    SCOPED_TRACE(size);
    auto base = Noise(size, 1);
    auto target = Edit(base);
    auto delta = MakeZstdDelta(base, target);
    EXPECT_LT(delta.size(), 8000u);
    AppliedDelta applied = ApplyZstdDelta(base, Write(delta), out, target.size());
    EXPECT_EQ(ReadFileBytes(out), target);
    EXPECT_EQ(applied.size, target.size());
    EXPECT_EQ(applied.md5, MD5Hashing::HashBytes(target));
    EXPECT_EQ(applied.crc, crc32(crc32(0, Z_NULL, 0), target.data(), uInt(target.size())));
  }
}

TEST_F(ZstdDeltaTest, BadDeltasAreErrors) {
  auto base = Noise(200000, 1);
  auto target = Edit(base);
  auto delta = MakeZstdDelta(base, target);
  auto flipped = delta;
  flipped[flipped.size() / 2] ^= 0x10;
  auto longer = delta;
  longer.push_back(0);
  struct Case {
    const char* name;
    std::vector<uint8_t> delta;
    std::vector<uint8_t> base;
    uint64_t maxBytes;
  };
  const Case cases[] = {
      {"empty", {}, base, target.size()},
      {"not zstd", Noise(3000, 9), base, target.size()},
      {"cut short", std::vector<uint8_t>(delta.begin(), delta.begin() + delta.size() / 2), base, target.size()},
      {"damaged", flipped, base, target.size()},
      {"bytes after the frame", longer, base, target.size()},
      {"result larger than allowed", delta, base, target.size() - 1},
      {"undeclared result larger than allowed", UndeclaredSizeFrame(std::vector<uint8_t>(1 << 20)), {}, 4096},
      {"another base", delta, Noise(200000, 2), target.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(ApplyZstdDelta(c.base, Write(c.delta), out, c.maxBytes), DeltaError);
  }
}

}  // namespace
}  // namespace tessera
