/*
 * Checks the zlib and gzip helpers against zlib itself, so that a matching mistake in both
 * directions of a helper cannot pass unnoticed. Round trips use repeatable sample text, and the
 * failure tests feed empty, damaged, truncated or oversized data. Errors surface in three ways:
 * empty input is logged, bad streams throw CompressionError, and the file forms log and return
 * false. A LogRecorder is created before the calls whose log output is checked.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>

#include "io/base64.h"
#include "io/file_io.h"
#include "io/gzip_lib_utils.h"
#include "io/tests/io_test_support.h"
#include "io/zip_lib_utils.h"

namespace tessera {
namespace {

using testing::Bytes;

std::vector<uint8_t> SampleText(size_t size) {
  std::vector<uint8_t> out;
  // The fixed seed gives the same text on each run, and the small word list makes it repetitive
  // enough to compress well.
  std::mt19937 rng(7);
  const char* words[] = {"local ", "function ", "return ", "end\n", "self.", "value", " = ", "nil", "{}", "\t"};
  while (out.size() < size) {
    const char* w = words[rng() % 10];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  // The last word may run past the requested size, so the text is cut back to it.
  out.resize(size);
  return out;
}

TEST(ZipLibUtilsTest, CompressWritesAZlibStreamThatZlibReads) {
  auto input = SampleText(100'000);
  auto compressed = ZipLibUtils::Compress(input);
  ASSERT_GE(compressed.size(), 2u);
  EXPECT_EQ(compressed[0] & 0x0F, 8);                               // deflate
  // A zlib header is two bytes that, read as one big-endian number, must be a multiple of 31.
  EXPECT_EQ((compressed[0] << 8 | compressed[1]) % 31, 0);          // header check bits
  EXPECT_LT(compressed.size(), input.size() / 3);
  std::vector<uint8_t> restored(input.size());
  // zlib reads this as the capacity of the output buffer and overwrites it with the number of
  // bytes written.
  uLongf restoredSize = restored.size();
  ASSERT_EQ(uncompress(restored.data(), &restoredSize, compressed.data(), compressed.size()), Z_OK);
  EXPECT_EQ(restored, input);
  EXPECT_EQ(ZipLibUtils::Uncompress(compressed), input);
  // The threaded form must produce the very same bytes, not just a stream that inflates to the
  // same text.
  EXPECT_EQ(ZipLibUtils::CompressThread(input), compressed);
}

TEST(ZipLibUtilsTest, UncompressReadsZlibOutputOfAnyRatio) {
  for (size_t size : {size_t(1), size_t(5000), size_t(3'000'000)}) {
    std::vector<uint8_t> zeros(size, 0);  // ratio far beyond the first output guess
    // compressBound gives the worst-case packed size, so compress2 cannot run out of room; the
    // vector is then shrunk to the length actually written.
    std::vector<uint8_t> packed(compressBound(size));
    uLongf packedSize = packed.size();
    ASSERT_EQ(compress2(packed.data(), &packedSize, zeros.data(), size, 9), Z_OK);
    packed.resize(packedSize);
    EXPECT_EQ(ZipLibUtils::Uncompress(packed), zeros) << size;
  }
}

TEST(ZipLibUtilsTest, EmptyInputIsLoggedAndReturned) {
  testing::LogRecorder log;
  EXPECT_TRUE(ZipLibUtils::Compress({}).empty());
  EXPECT_TRUE(ZipLibUtils::CompressThread({}).empty());
  EXPECT_TRUE(ZipLibUtils::Uncompress({}).empty());
  EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Compress error inputBytes Len = 0", "Compress error inputBytes Len = 0",
                                                     "Uncompress error inputBytes Len = 0"}));
}

TEST(ZipLibUtilsTest, DamagedOrTruncatedStreamsFailAtOnce) {
  auto compressed = ZipLibUtils::Compress(SampleText(20'000));
  // Every proper prefix is a truncated stream: each must end in an error.
  for (size_t cut = 1; cut < compressed.size(); cut += std::max<size_t>(1, cut / 8)) {
    // Prefixes of 1 to 16 bytes are tried one by one; after that the step is an eighth of the
    // length, which keeps the number of attempts small.
    std::span<const uint8_t> prefix(compressed.data(), cut);
    EXPECT_THROW(ZipLibUtils::Uncompress(prefix), CompressionError) << cut;
  }
  auto flipped = compressed;
  flipped[flipped.size() / 2] ^= 0x55;
  EXPECT_THROW(ZipLibUtils::Uncompress(flipped), CompressionError);
  EXPECT_THROW(ZipLibUtils::Uncompress(Bytes("plain text")), CompressionError);
}

TEST(ZipLibUtilsTest, InflatedSizeIsCapped) {
  std::vector<uint8_t> zeros(1 << 20, 0);
  auto compressed = ZipLibUtils::Compress(zeros);
  // The limit is inclusive: 1,048,576 bytes pass with a limit of exactly that size and fail with
  // one byte less.
  EXPECT_EQ(ZipLibUtils::Uncompress(compressed, zeros.size()).size(), zeros.size());
  EXPECT_THROW(ZipLibUtils::Uncompress(compressed, zeros.size() - 1), CompressionError);
}

TEST(ZipLibUtilsTest, FileFormsReportFailureAsFalse) {
  tessera::testing::ScratchFolder dir;
  testing::LogRecorder log;
  WriteFileBytes(dir / "plain.txt", Bytes("some text some text"));
  EXPECT_TRUE(ZipLibUtils::CompressFile(dir / "plain.txt", dir / "out/packed.jz"));
  EXPECT_TRUE(ZipLibUtils::UnCompressFile(dir / "out/packed.jz", dir / "back.txt"));
  EXPECT_EQ(ReadFileBytes(dir / "back.txt"), Bytes("some text some text"));
  EXPECT_TRUE(log.Errors().empty());

  // A plain text file is not a zlib stream, and the failed call must not leave an output file
  // behind.
  EXPECT_FALSE(ZipLibUtils::UnCompressFile(dir / "plain.txt", dir / "never.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "never.txt"));
  EXPECT_FALSE(ZipLibUtils::CompressFile(dir / "missing", dir / "never.jz"));
  EXPECT_EQ(log.Errors().size(), 2u);
}

TEST(GZipLibUtilsTest, ProducesGzipThatZlibReads) {
  testing::LogRecorder log;
  auto packed = GZipLibUtils::CompressText("你好, gzip");
  ASSERT_TRUE(packed);
  EXPECT_EQ((*packed)[0], 0x1F);
  EXPECT_EQ((*packed)[1], 0x8B);
  z_stream zs{};
  // Adding 16 to the window bits makes zlib accept only a gzip wrapper, so a bare zlib stream
  // would fail here.
  ASSERT_EQ(inflateInit2(&zs, 16 + MAX_WBITS), Z_OK);
  std::vector<uint8_t> out(256);
  zs.next_in = packed->data();
  zs.avail_in = uInt(packed->size());
  zs.next_out = out.data();
  zs.avail_out = uInt(out.size());
  // Z_FINISH expects the whole result in one call; the 256 bytes of output are ample for this
  // short text.
  EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  inflateEnd(&zs);
  EXPECT_EQ(out, Bytes("你好, gzip"));

  EXPECT_EQ(GZipLibUtils::DecompressBase64Str(Base64Encode(*packed)), "你好, gzip");
  EXPECT_FALSE(GZipLibUtils::Compress({}));
  EXPECT_FALSE(GZipLibUtils::Decompress({}));
  EXPECT_EQ(log.Errors(),
            (std::vector<std::string>{"Compress error inputBytes Len = 0", "Decompress error inputBytes Len = 0"}));
  // The gzip trailer is 8 bytes long, so this cut leaves the compressed data whole and only the
  // trailer incomplete.
  packed->resize(packed->size() - 3);
  EXPECT_THROW(GZipLibUtils::Decompress(*packed), CompressionError);
}

TEST(GZipLibUtilsTest, LyingSizeTrailerIsNotTrusted) {
  auto packed = *GZipLibUtils::Compress(SampleText(50'000));
  // The last four bytes declare the size; claim 10 bytes.
  size_t n = packed.size();
  // The size is stored lowest byte first, so 10, 0, 0, 0 reads as 10 while the data inflates to
  // 50,000 bytes.
  packed[n - 4] = 10;
  packed[n - 3] = packed[n - 2] = packed[n - 1] = 0;
  EXPECT_THROW(GZipLibUtils::Decompress(packed), CompressionError);  // the size check of the trailer fails
}

}  // namespace
}  // namespace tessera
