/*
 * Builds bundles with BundleWriter, or byte by byte in HandMadeBundle, and reads them back through
 * BundleFile to pin down what it accepts and what it refuses. Refusal has two stages: opening
 * checks the header, the index and the claimed sizes, while a payload's bytes are checked when
 * ReadPayload reads them. Tests that use SampleBundle address its entries by position, so the
 * order of its AddAsset calls matters: picture 0, text 1, empty 2. Errors are matched by a
 * fragment of their message, so rewording a message in the reader can fail a test here.
 */
#include <gtest/gtest.h>

#include "engine/bundle/bundle_file.h"
#include "engine/bundle/bundle_writer.h"
#include "engine/bundle/tests/bundle_fixture.h"

namespace tessera::engine {
namespace {

using namespace testing;

// Two assets share the name LoginBg and differ in path and kind, so the bundle also covers
// duplicate names.
std::vector<uint8_t> SampleBundle() {
  BundleWriter w("ui/loginbg");
  w.AddAsset("LoginBg", "Login/LoginBg.png", "texture", TexturePayloadOf(SolidPng(4, 4, 10, 20, 30)));
  // 2000 equal bytes shrink well, which makes the writer choose zlib for this entry; the round
  // trip asserts that codec.
  std::string text(2000, 'a');
  w.AddAsset("LoginBg", "Login/LoginBg.txt", "text", Bytes(text));
  // The empty asset has to stay last: its offset then equals the combined stored length of the
  // others, which DamageIsReported uses to find the data area.
  w.AddAsset("empty", "empty.bytes", "text", {});
  w.AddDependency("common/allshader");
  return w.Build();
}

TEST(BundleFileTest, RoundTripInMemoryAndAtAnOffset) {
  std::vector<uint8_t> bundle = SampleBundle();
  auto dir = ScratchFolder("bundlefile");
  // The bundle at offset 100 inside a larger file, with bytes after it.
  std::vector<uint8_t> packed(100, 0xEE);
  packed.insert(packed.end(), bundle.begin(), bundle.end());
  // The trailing filler means the end of the file is not the end of the bundle, so the reader has
  // to take the bundle's length from its header.
  packed.insert(packed.end(), 50, 0xDD);
  WriteFile(dir / "package.bin", packed);
  WriteFile(dir / "plain.bin", bundle);

  auto fromMemory = BundleFile::FromMemory(bundle);
  auto atOffset = BundleFile::Open((dir / "package.bin").string(), 100);
  auto plain = BundleFile::Open((dir / "plain.bin").string());
  // The same checks run on all three ways of opening, so memory, offset and plain file must give
  // identical results.
  for (auto* opened : {&fromMemory, &atOffset, &plain}) {
    ASSERT_TRUE(*opened) << opened->error();
    const auto& file = *opened->value();
    EXPECT_EQ("ui/loginbg", file.bundleName());
    EXPECT_EQ(std::vector<std::string>{"common/allshader"}, file.index().dependencies);
    ASSERT_EQ(3u, file.index().entries.size());
    const auto& text = file.index().entries[1];
    EXPECT_EQ(bundle_format::CODEC_ZLIB, text.codec) << "repetitive text is compressed";
    EXPECT_EQ(bundle_format::CODEC_STORED, file.index().entries[0].codec) << "pictures are stored";
    auto payload = file.ReadPayload(text);
    ASSERT_TRUE(payload) << payload.error();
    EXPECT_EQ(std::string(2000, 'a'), std::string(payload->begin(), payload->end()));
    // Results come back in the order requested: both[1] belongs to entry 2. An empty payload is a
    // success holding zero bytes, not a failure.
    auto both = file.ReadPayloads(std::vector<const BundleEntry*>{&file.index().entries[0], &file.index().entries[2]});
    ASSERT_EQ(2u, both.size());
    EXPECT_TRUE(both[0]);
    ASSERT_TRUE(both[1]);
    EXPECT_TRUE(both[1]->empty());
  }
}

// Every cut of a bundle is refused with a message, never read past.
TEST(BundleFileTest, EveryTruncationIsAnError) {
  std::vector<uint8_t> bundle = SampleBundle();
  auto dir = ScratchFolder("bundlecut");
  // Starts at 0, so empty input is covered too, and stops one byte short of the whole bundle.
  for (size_t n = 0; n < bundle.size(); ++n) {
    std::vector<uint8_t> cut(bundle.begin(), bundle.begin() + long(n));
    auto r = BundleFile::FromMemory(cut);
    EXPECT_FALSE(r) << "cut at " << n;
    EXPECT_FALSE(r.error().empty());
  }
  // A file goes through Open instead of FromMemory; losing just the last byte must already be
  // reported as truncated.
  std::vector<uint8_t> cut(bundle.begin(), bundle.end() - 1);
  WriteFile(dir / "cut.bin", cut);
  auto r = BundleFile::Open((dir / "cut.bin").string());
  EXPECT_FALSE(r);
  EXPECT_NE(std::string::npos, r.error().find("truncated")) << r.error();
}

TEST(BundleFileTest, DamageIsReported) {
  std::vector<uint8_t> good = SampleBundle();
  auto index = BundleFile::ParseIndex(good);
  ASSERT_TRUE(index);
  // Entries are stored in order and the last one is empty, so the data
  // area is as long as the last entry's offset.
  const size_t dataStart = good.size() - size_t(index->entries.back().offset);
  struct Case {
    const char* what;
    size_t at;
    const char* message;
  };
  // The positions follow the header layout: magic in bytes 0 to 3, version at 4, flags at 6. The
  // index starts with a two-byte name length, so its byte 3 is the second letter of the bundle
  // name. Changing it leaves the structure readable, and the checksum has to catch it.
  const Case cases[] = {
      {"magic", 0, "magic"},
      {"version", 4, "version"},
      {"flags", 6, "flags"},
      {"index byte", bundle_format::HEADER_SIZE + 3, "CRC"},
  };
  for (const auto& c : cases) {
    auto bad = good;
    // XOR with a non-zero value changes the byte whatever it held before. The fresh copy keeps the
    // damage to one byte per case.
    bad[c.at] ^= 0x5A;
    auto r = BundleFile::FromMemory(bad);
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(std::string::npos, r.error().find(c.message)) << c.what << ": " << r.error();
  }
  // A damaged payload opens, and fails when read.
  auto bad = good;
  // One flipped bit inside the compressed text leaves header and index intact, so opening still
  // succeeds.
  bad[dataStart + size_t(index->entries[1].offset) + 3] ^= 0x01;
  auto opened = BundleFile::FromMemory(bad);
  ASSERT_TRUE(opened) << opened.error();
  const auto& entries = opened.value()->index().entries;
  EXPECT_TRUE(opened.value()->ReadPayload(entries[0])) << "other entries still read";
  auto damaged = opened.value()->ReadPayload(entries[1]);
  ASSERT_FALSE(damaged);
  EXPECT_NE(std::string::npos, damaged.error().find("damaged")) << damaged.error();

  auto dir = ScratchFolder("bundleoffset");
  WriteFile(dir / "b.bin", good);
  // An offset beyond the end of the file must give an error, as must a path that does not exist.
  EXPECT_FALSE(BundleFile::Open((dir / "b.bin").string(), good.size() + 1));
  EXPECT_FALSE(BundleFile::Open((dir / "missing.bin").string()));
  EXPECT_FALSE(BundleFile::Open(dir.string())) << "a folder is not a bundle";
}

// A bundle written by hand: one zlib entry of `stored` bytes claiming to
// decode to `raw` bytes.
std::vector<uint8_t> HandMadeBundle(uint64_t stored, uint64_t raw) {
  // The index is built first because the header in front of it carries its length and checksum.
  std::vector<uint8_t> index;
  // Writes the low byte first: put(0x0102, 2) appends 0x02 and then 0x01. With n at most 8 the
  // shift stays below 64 bits.
  auto put = [&](uint64_t v, int n) {
    for (int i = 0; i < n; ++i) index.push_back(uint8_t(v >> (8 * i)));
  };
  auto str16 = [&](std::string_view t) {
    put(t.size(), 2);
    index.insert(index.end(), t.begin(), t.end());
  };
  str16("ui/x");
  put(1, 4);
  str16("X");
  str16("X.txt");
  // The kind has a one-byte length, unlike the two-byte length str16 writes, so it is put in by
  // hand.
  put(4, 1);
  index.insert(index.end(), {'t', 'e', 'x', 't'});
  put(0, 8);
  put(stored, 8);
  put(raw, 8);
  put(bundle_format::CODEC_ZLIB, 1);
  put(0, 4);
  put(0, 4);
  std::vector<uint8_t> out(bundle_format::MAGIC, bundle_format::MAGIC + 4);
  auto head = [&](uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  head(bundle_format::VERSION, 2);
  head(0, 2);
  head(index.size(), 4);
  // The header's data length equals the entry's stored size, and the resize below adds that many
  // bytes. The totals agree, leaving the claimed decoded size as the variable under test.
  head(stored, 8);
  head(BundleCrc32(index), 4);
  out.insert(out.end(), index.begin(), index.end());
  out.resize(out.size() + stored, 0);
  return out;
}

// An entry claiming more decoded bytes than its compressed size can give
// is refused before anything that size is allocated.
TEST(BundleFileTest, ImpossibleCompressionRatiosAreRefused) {
  auto hostile = BundleFile::FromMemory(HandMadeBundle(16, bundle_format::MAX_ASSET_SIZE));
  ASSERT_FALSE(hostile);
  EXPECT_NE(std::string::npos, hostile.error().find("inconsistent sizes")) << hostile.error();
  // 16 * 1032 = 16512 bytes is the most that 16 bytes of deflate data can expand to, so this claim
  // has to pass the size check. The failure then comes from decoding.
  auto possible = BundleFile::FromMemory(HandMadeBundle(16, 16 * 1032));
  ASSERT_TRUE(possible) << possible.error();
  EXPECT_FALSE(possible.value()->ReadPayload(possible.value()->index().entries[0])) << "zero bytes are no zlib stream";
}

TEST(BundleFileTest, LargeBundlesReadOnDemand) {
  BundleWriter w("big");
  // The size is above the limit for buffering a file whole, so payloads have to come from disk
  // when asked for.
  std::vector<uint8_t> noise(bundle_format::BUFFER_WHOLE_BELOW + 1000);
  // The fixed seed repeats the same bytes on every run. Random bytes hardly compress, which keeps
  // the written file above the limit; a repeated byte would shrink below it.
  std::mt19937 rng(7);
  for (auto& b : noise) b = uint8_t(rng());
  w.AddAsset("noise", "noise.bytes", "text", noise);
  w.AddAsset("small", "small.txt", "text", Bytes("hello"));
  auto dir = ScratchFolder("bundlebig");
  w.WriteFile(dir / "big.bin");
  auto file = BundleFile::Open((dir / "big.bin").string());
  ASSERT_TRUE(file) << file.error();
  auto payload = file.value()->ReadPayload(file.value()->index().entries[0]);
  ASSERT_TRUE(payload);
  EXPECT_EQ(noise, payload.value());
  // A failed read after removal shows that the small entry was not buffered at opening. On POSIX
  // systems a file handle kept open would still read the removed file, so the path has to be
  // opened again for the read.
  std::filesystem::remove(dir / "big.bin");
  EXPECT_FALSE(file.value()->ReadPayload(file.value()->index().entries[1])) << "file gone: a clear error";
}

}  // namespace
}  // namespace tessera::engine
