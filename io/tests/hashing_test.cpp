/*
 * Pins the hashing, Base64 and ByteArray code to known answers and to its behaviour on bad input.
 * The digest tests compare text, byte and file forms with each other, so the forms cannot drift
 * apart unnoticed. File hashing reports failure through an empty or zero result plus a log entry,
 * while bad Base64, an unknown encoding and a null buffer throw. The ByteArray tests follow one
 * buffer through compress and uncompress cycles, where its own state decides whether a call does
 * anything.
 */
#include <gtest/gtest.h>

#include "io/base64.h"
#include "io/byte_array.h"
#include "io/crc32_hashing.h"
#include "io/file_io.h"
#include "io/md5_hashing.h"
#include "io/tests/io_test_support.h"
#include "io/text_encoding.h"

namespace tessera {
namespace {

using testing::Bytes;

TEST(MD5HashingTest, TextFormsDifferOnlyInLetterCase) {
  // RFC 1321 test vectors.
  EXPECT_EQ(MD5Hashing::HashString(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(MD5Hashing::HashBytes(std::span<const uint8_t>{}), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(MD5Hashing::HashString("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(MD5Hashing::HashBytes(Bytes("abc")), "900150983CD24FB0D6963F7D28E17F72");
  ByteArray buffer(Bytes("abc"));
  EXPECT_EQ(MD5Hashing::HashBytes(&buffer), "900150983CD24FB0D6963F7D28E17F72");
  // The cast selects the pointer overload, which must refuse null instead of hashing it as empty
  // input.
  EXPECT_THROW(MD5Hashing::HashBytes(static_cast<const ByteArray*>(nullptr)), std::invalid_argument);
}

TEST(MD5HashingTest, HashStringEncodesTheTextFirst) {
  // "中" is E4 B8 AD in UTF-8 and D6 D0 in GBK.
  EXPECT_EQ(MD5Hashing::HashString("中"), MD5Hashing::HashString("UTF-8", "中"));
  const uint8_t gbk[] = {0xD6, 0xD0};
  std::string expected = MD5Hashing::HashBytes(gbk);
  // HashBytes gives upper-case digits and HashString lower-case ones, so the expected value is
  // lowered first. The unsigned cast matters because tolower is undefined for negative char
  // values.
  for (auto& c : expected) c = char(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(MD5Hashing::HashString("GBK", "中"), expected);
  EXPECT_THROW(MD5Hashing::HashString("no-such-encoding", "x"), EncodingError);
}

TEST(MD5HashingTest, Sha1SignatureIsUpperCaseForty) {
  // FIPS 180 test vector.
  EXPECT_EQ(MD5Hashing::Sha1Signature("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(MD5Hashing::Sha1Signature(""), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}

TEST(HashFileTest, HashesLargeFilesAndLogsMissingOnes) {
  tessera::testing::ScratchFolder dir;
  testing::LogRecorder log;
  // An odd size is no whole number of power-of-two blocks, so a reader working in such blocks has
  // to handle a short last one.
  std::vector<uint8_t> content(1'000'003);
  // i * 31 alone repeats every 256 bytes, which would hide swapped blocks. The i >> 9 term shifts
  // the pattern every 512 bytes: byte 0 is 0, byte 512 is 1.
  for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 31 + (i >> 9));
  WriteFileBytes(dir / "big.bin", content);
  EXPECT_EQ(MD5Hashing::HashFile(dir / "big.bin"), MD5Hashing::HashBytes(content));
  EXPECT_EQ(CRC32Hashing::HashFile(dir / "big.bin"), CRC32Hashing::HashBytes(content));
  EXPECT_TRUE(log.Errors().empty());

  EXPECT_EQ(MD5Hashing::HashFile(dir / "missing"), "");
  EXPECT_EQ(CRC32Hashing::HashFile(dir / "missing"), 0u);
  EXPECT_EQ(MD5Hashing::HashFile(dir.path()), "");  // a folder is not a file
  auto errors = log.Errors();
  // One error for each of the three failed calls above, in call order.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "Could not find file " + (dir / "missing").string());
}

TEST(CRC32HashingTest, MatchesTheStandardCheckValue) {
  EXPECT_EQ(CRC32Hashing::HashString("123456789"), 0xCBF43926u);
  EXPECT_EQ(CRC32Hashing::HashBytes(std::span<const uint8_t>{}), 0u);
  EXPECT_EQ(CRC32Hashing::HashString("UTF-16LE", "1"), CRC32Hashing::HashBytes(std::vector<uint8_t>{'1', 0}));
}

TEST(Base64Test, RoundTripsAndRefusesBadText) {
  struct Case {
    std::string plain, encoded;
  };
  for (const auto& [plain, encoded] : std::vector<Case>{{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foobar", "Zm9vYmFy"}}) {
    EXPECT_EQ(Base64Encode(Bytes(plain)), encoded);
    EXPECT_EQ(Base64Decode(encoded), Bytes(plain));
  }
  EXPECT_EQ(Base64Decode("Zm9v\r\nYmFy"), Bytes("foobar"));
  // In turn: an incomplete last group, data after the padding, a character outside the alphabet,
  // and padding inside a group.
  for (const char* bad : {"Zg=", "Zg==Zg==", "Z!==", "Zm9=v"}) {
    EXPECT_THROW(Base64Decode(bad), Base64Error) << bad;
  }
}

TEST(ByteArrayTest, UnCompressRunsOnceUntilCompressedAgain) {
  testing::LogRecorder log;
  auto buffer = ByteArray::CreateFromUtf8("hello hello hello hello");
  buffer->Compress();
  auto compressed = buffer->bytes();
  buffer->UnCompress();
  EXPECT_EQ(buffer->ToUTF8String(), "hello hello hello hello");
  buffer->UnCompress();  // already inflated: nothing happens
  EXPECT_EQ(buffer->ToUTF8String(), "hello hello hello hello");
  buffer->Compress();
  EXPECT_EQ(buffer->bytes(), compressed);
  buffer->UnCompress();
  EXPECT_EQ(buffer->ToUTF8String(), "hello hello hello hello");

  ByteArray damaged(Bytes("not a zlib stream"));
  // A failed inflate must leave both the flag and the bytes as they were, so the buffer can still
  // be read.
  EXPECT_ANY_THROW(damaged.UnCompress());
  EXPECT_FALSE(damaged.IsUnCompressed());
  EXPECT_EQ(damaged.ToUTF8String(), "not a zlib stream");
}

TEST(ByteArrayTest, Base64Forms) {
  // "AAEC" gives 0, 1, 2. In "/w==", '/' is 63 and 'w' is 48, so the last byte is 63 * 4 + 48 / 16
  // = 255.
  auto buffer = ByteArray::CreateFromBase64("AAEC/w==");
  EXPECT_EQ(buffer->bytes(), (std::vector<uint8_t>{0, 1, 2, 255}));
  EXPECT_EQ(buffer->ToBase64String(), "AAEC/w==");
  EXPECT_THROW(ByteArray::CreateFromBase64("@@@@"), Base64Error);
}

}  // namespace
}  // namespace tessera
