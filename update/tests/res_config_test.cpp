/*
 * Checks the binary resource configuration, the package offsets, the JSON mini configuration and
 * the patch plan built from two configurations. The file forms are spelled out by hand and
 * compared with the writer's output, then read back, cut short or damaged to see the reader refuse
 * them. Further tests follow dependency lists through cycles and very large graphs, and check that
 * values taken from a configuration outlive it. SampleConfig and SampleFileBytes describe the same
 * data and must be changed together.
 */
#include "update/res_config.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <limits>
#include <optional>

#include "engine/engine.h"
#include "io/deflate_codec.h"
#include "io/file_io.h"
#include "io/tests/io_test_support.h"
#include "update/game_res_path.h"
#include "update/internal_res_config.h"
#include "update/mini_res_config.h"
#include "update/res_patch_info.h"

namespace tessera {
namespace {

using testing::LogRecorder;
using tessera::testing::ScratchFolder;

// The file form spelled out byte by byte, independent of the writer.
struct Bytes {
  // Each method appends here and returns the object, so a file can be written as one chain in
  // field order.
  std::vector<uint8_t> b;
  Bytes& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  // Lowest byte first: 0xAABBCCDD becomes DD CC BB AA. Shifting, unlike copying memory, gives the
  // same bytes on every host.
  Bytes& le32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  Bytes& le64(uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  // Adds no length, so the caller has to write the length prefix first, as in u8(4).raw("font").
  Bytes& raw(std::string_view s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
};

// Text lengths are stored in groups of seven bits, lowest first, with the top bit set while more
// follow. 200 is 0x48 in the low seven bits plus 1 above them, which gives the bytes C8 01.
const std::string kLongName = "ui/" + std::string(197, 'x');  // 200 bytes: a two-byte length

// The expected file for SampleConfig. The header is 42 bytes long, then come the entry count and
// the entries. MalformedFilesAreErrorsNotCrashes patches this data at fixed offsets, so a change
// to the header or the first entry moves those offsets too.
std::vector<uint8_t> SampleFileBytes() {
  Bytes f;
  f.u8(4).raw("ver1");
  f.le32(7).le32(1234).le32(0xAABBCCDD).le32(5).le64(0x0102030405060708ull).le32(2).le64(300).u8(1);
  f.le32(2);
  // Entry 1: the largest CRC, no Hash, zipped on the CDN, two dependencies.
  f.u8(9).raw("ui/common");
  // In order: CRC, empty Hash, remote zip type 10, the 32 characters of MD5, size 100, not in the
  // package, preload. The size begins 56 bytes after the start of the entry count, which the
  // negative size case relies on.
  f.le32(0xFFFFFFFF).u8(0).le32(10).u8(32).raw("0123456789ABCDEF0123456789ABCDEF").le64(100).u8(0).u8(1);
  // The count of dependencies comes first, then each name with its own length prefix.
  f.le32(2).u8(4).raw("font").u8(uint8_t(kLongName.size() & 0x7F) | 0x80).u8(uint8_t(kLongName.size() >> 7));
  f.raw(kLongName);
  // Entry 2: the long name, in the package, no MD5, no dependencies.
  f.u8(uint8_t(kLongName.size() & 0x7F) | 0x80).u8(uint8_t(kLongName.size() >> 7)).raw(kLongName);
  // The 2 after "abc" is the remote zip type that an entry gets when none is set, as SampleConfig
  // leaves it unset here.
  f.le32(42).u8(3).raw("abc").le32(2).u8(0).le64(200).u8(1).u8(0).le32(0);
  return f.b;
}

ResConfig SampleConfig() {
  ResConfig c;
  c.Version = 7;
  c.svnVersion = 1234;
  c.lz4CRC = 0xAABBCCDD;
  c.lzmaCRC = 5;
  c.BuildTime = 0x0102030405060708ll;
  c.compressType = CompressType::LZ4;
  c.TotalFileSize = 300;
  c.isMiniRes = true;
  c.Manifest.Add({.bundleName = "ui/common",
                  .CRC = 0xFFFFFFFF,
                  .remoteZipType = CompressType::CustomZip,
                  .MD5 = "0123456789ABCDEF0123456789ABCDEF",
                  .size = 100,
                  .preload = true,
                  .Dependencies = {"font", kLongName}});
  c.Manifest.Add({.bundleName = kLongName, .CRC = 42, .Hash = "abc", .size = 200, .isPackageRes = true});
  return c;
}

// Gives a one-line entry for tests that care about name, CRC, dependencies or size; the other
// members keep their defaults. The strings are converted one by one because an entry holds its own
// list type.
ResInfo Entry(std::string name, uint32_t crc, std::vector<std::string> deps = {}, int64_t size = 1) {
  return {.bundleName = name, .CRC = crc, .size = size, .Dependencies = {deps.begin(), deps.end()}};
}

TEST(ResConfig, FileFormIsExactAndReadsBack) {
  ResConfig config = SampleConfig();
  // Writer and reader are each held against the bytes written by hand. A mere round trip would
  // pass if both made the same mistake.
  EXPECT_EQ(config.SerializeToMemoryStream(), SampleFileBytes());

  auto read = ResConfig::ReadFile(SampleFileBytes(), false);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read.value(), config);
  EXPECT_EQ(read->GetResInfo("ui/common")->Hash, "");  // absent Hash is empty text
  // The CRC is appended as an unsigned decimal number. The largest value shows this, as a signed
  // conversion would give -1.
  EXPECT_EQ(read->GetResInfo("ui/common")->GetABPath("/d"), "/d/ui/common_4294967295");
  // This entry is zipped on the CDN, so its remote name ends in ".zip" while its local path does
  // not. The entry checked next has another zip type and gets no ending.
  EXPECT_EQ(read->GetResInfo("ui/common")->GetRemotePath("cdn/res"), "cdn/res/ui/common_4294967295.zip");
  EXPECT_EQ(read->GetResInfo(kLongName)->GetRemotePath("r"), "r/" + kLongName + "_42");
  EXPECT_EQ(ResConfig::GetRemoteFile(12), "resConfig_12.jz");
}

TEST(ResConfig, CompressedFileIsOneZlibStreamAtLevel9) {
  ScratchFolder dir;
  SampleConfig().SaveFile(dir / "resConfig.jz", true);
  auto stored = ReadFileBytes(dir / "resConfig.jz");
  ASSERT_GE(stored.size(), 2u);
  EXPECT_EQ(stored[0], 0x78);
  EXPECT_EQ(stored[1], 0xDA);  // level 9
  // The sample file takes 548 bytes, so 4096 leaves room. zlib takes the capacity in rawSize and
  // puts the real length there, which is why the buffer is cut afterwards.
  std::vector<uint8_t> raw(4096);
  uLongf rawSize = raw.size();
  // Calling zlib directly proves the stored form without using the project's own inflating code.
  ASSERT_EQ(uncompress(raw.data(), &rawSize, stored.data(), stored.size()), Z_OK);
  raw.resize(rawSize);
  EXPECT_EQ(raw, SampleFileBytes());

  auto read = ResConfig::ReadFile(stored, true);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read.value(), SampleConfig());
  EXPECT_FALSE(ResConfig::ReadFile(stored, false));  // compressed bytes are no raw file

  // A stream that inflates to many times its size (well past the reader's
  // first guess) reads back whole; bytes after the stream are ignored.
  ResConfig repetitive;
  for (int i = 0; i < 200; ++i) {
    repetitive.Manifest.Add({.bundleName = "res/" + std::to_string(i), .Hash = std::string(300, 'h'),
                             .Dependencies = {std::string(200, 'd'), std::string(200, 'd')}});
  }
  auto packed = DeflateStream(StreamFormat::Zlib, repetitive.SerializeToMemoryStream());
  // Makes sure that the sample really expands more than sixteenfold; otherwise the read below
  // would not test a growing buffer.
  ASSERT_GT(repetitive.SerializeToMemoryStream().size(), packed.size() * 16);
  packed.push_back(0);
  auto big = ResConfig::ReadFile(packed, true);
  ASSERT_TRUE(big) << big.error();
  EXPECT_EQ(big.value(), repetitive);
}

TEST(ResConfig, MalformedFilesAreErrorsNotCrashes) {
  auto good = SampleFileBytes();
  // Starts with the empty file and stops one byte short of the full one. Every field is required
  // and the counts are stored ahead of the data, so no prefix is a complete file.
  for (size_t n = 0; n < good.size(); ++n) {
    auto cut = ResConfig::ReadFile(std::span(good.data(), n), false);
    ASSERT_FALSE(cut) << "prefix of " << n << " bytes";
    EXPECT_NE(cut.error().find("resConfig: "), std::string::npos);
  }

  // Overwrites bytes in a copy without changing its length, so each case differs from a good file
  // in the patched field alone.
  auto patched = [&](size_t offset, std::initializer_list<uint8_t> bytes) {
    auto b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + long(offset));
    return ResConfig::ReadFile(b, false);
  };
  // The position of the entry count, 42: the prefixed "ver1", four 4-byte numbers, the build time,
  // the compress type, the total size and the mini flag. The length of the first name is at +4 and
  // its first character at +5.
  const size_t countAt = 5 + 4 + 4 + 4 + 4 + 8 + 4 + 8 + 1;
  struct Case {
    const char* what;
    ReadResult<ResConfig> result;
    const char* message;
  };
  // The patched numbers are little-endian: 00 00 10 00 is a count of 1048576, and FF 7F is a text
  // length of 127 + 127 * 128 = 16383. Five bytes of FF all announce another byte, so that length
  // never ends within the allowed five.
  Case cases[] = {
      {"negative entry count", patched(countAt, {0xFF, 0xFF, 0xFF, 0xFF}), "negative count"},
      {"count beyond the data", patched(countAt, {0x00, 0x00, 0x10, 0x00}), "count larger than the data"},
      {"text length beyond the data", patched(countAt + 4, {0xFF, 0x7F}), "text longer than the data"},
      {"six-byte text length", patched(countAt + 4, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "text length"},
      {"escaping name", patched(countAt + 5, {'.', '.', '/', 'c'}), "relative path component"},
      {"absolute name", patched(countAt + 5, {'/'}), "absolute path"},
      {"empty component", patched(countAt + 5, {'u', 'i', '/', '/'}), "empty path component"},
      {"backslash", patched(countAt + 5, {'u', 'i', '\\'}), "backslash"},
      {"not UTF-8", patched(countAt + 5, {0xC3, 0x28}), "not UTF-8"},
      {"negative size", patched(countAt + 56, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "negative size"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.result) << c.what;
    EXPECT_NE(c.result.error().find(c.message), std::string::npos) << c.what << ": " << c.result.error();
  }

  ResConfig twice;
  twice.Manifest.Add(Entry("a", 1));
  auto bytes = twice.SerializeToMemoryStream();
  // Raises the stored count from 1 to 2 to match the entry appended below. Without this the file
  // would not present the second entry as part of the list.
  bytes[countAt] = 2;
  auto one = twice.SerializeToMemoryStream();
  // Skips the header and the 4 bytes of the count, so just the entry itself is appended.
  bytes.insert(bytes.end(), one.begin() + long(countAt) + 4, one.end());  // the same entry again
  auto repeated = ResConfig::ReadFile(bytes, false);
  ASSERT_FALSE(repeated);
  EXPECT_NE(repeated.error().find("repeated name"), std::string::npos);

  auto damaged = DeflateStream(StreamFormat::Zlib, good);
  damaged[damaged.size() / 2] ^= 0xFF;
  EXPECT_FALSE(ResConfig::ReadFile(damaged, true));
  EXPECT_FALSE(ResConfig::ReadFile({}, true));
}

TEST(ResConfig, AllDependenciesArePostOrderOncePerPath) {
  ResConfig c;
  c.Manifest.Add(Entry("A", 1, {"B", "C"}));
  c.Manifest.Add(Entry("B", 1, {"C"}));
  c.Manifest.Add(Entry("C", 1));
  c.Manifest.Add(Entry("D", 1, {"missing", "A"}));
  c.Manifest.Add(Entry("cycle1", 1, {"cycle2", "C"}));
  c.Manifest.Add(Entry("cycle2", 1, {"cycle1", "cycle2"}));
  using V = std::vector<std::string>;
  // B is followed first and gives C, then B; after that A's own C is listed again. The name asked
  // for is not part of its list.
  EXPECT_EQ(c.GetAllDependencies("A"), (V{"C", "B", "C"}));
  // A name without an entry is still listed, it merely leads nowhere.
  EXPECT_EQ(c.GetAllDependencies("D"), (V{"missing", "C", "B", "C", "A"}));
  EXPECT_EQ(c.GetAllDependencies("C"), V{});
  EXPECT_EQ(c.GetAllDependencies("nothing"), V{});
  EXPECT_EQ(c.GetAllDependencies("cycle1"), (V{"cycle2", "C"}));  // a name on the path is not followed again
  EXPECT_EQ(c.GetDirectDependencies("A"), (V{"B", "C"}));
  // An unknown name gives no list here, while GetAllDependencies answers with an empty one.
  EXPECT_FALSE(c.GetDirectDependencies("nothing"));
  // The marks of one call do not leak into the next.
  EXPECT_EQ(c.GetAllDependencies("cycle2"), (V{"C", "cycle1"}));
}

// "n" + i without operator+ on temporaries (GCC 12 warns falsely on those).
std::string Numbered(const char* prefix, int i) {
  std::string s(prefix);
  s.append(std::to_string(i));
  return s;
}

TEST(ResConfig, DeepAndExplosiveDependencyGraphsStayBounded) {
  ResConfig chain;
  const int depth = 100000;  // far deeper than any call stack would allow
  for (int i = 0; i < depth; ++i) {
    std::vector<std::string> next;
    // The last node gets no dependency, which ends the chain at n99999.
    if (i + 1 < depth) next.push_back(Numbered("n", i + 1));
    chain.Manifest.Add(Entry(Numbered("n", i), 1, next));
  }
  auto all = chain.GetAllDependencies("n0");
  // The list leaves out n0 itself, and post-order puts the deepest node first and the nearest
  // last.
  ASSERT_EQ(all.size(), size_t(depth - 1));
  EXPECT_EQ(all.front(), Numbered("n", depth - 1));
  EXPECT_EQ(all.back(), "n1");

  // Every level needs both nodes of the next: 2^40 paths to the bottom.
  LogRecorder log;
  ResConfig ladder;
  for (int i = 0; i < 40; ++i) {
    std::vector<std::string> next = {Numbered("a", i + 1), Numbered("b", i + 1)};
    ladder.Manifest.Add(Entry(Numbered("a", i), 1, next));
    ladder.Manifest.Add(Entry(Numbered("b", i), 1, next));
  }
  // Repeats are kept once per path, so the full list would double with each level. The walk stops
  // at the limit and logs one error naming the entry it was asked for.
  EXPECT_EQ(ladder.GetAllDependencies("a0").size(), ResConfig::MAX_DEPENDENCY_LIST);
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_NE(log.Errors()[0].find("GetAllDependencies: the list of a0 is cut"), std::string::npos);
  // Near the bottom the list is short and complete. a40 and b40 have no entries of their own but
  // are listed under both a39 and b39.
  EXPECT_EQ(ladder.GetAllDependencies("a38"), (std::vector<std::string>{"a40", "b40", "a39", "a40", "b40", "b39"}));
}

// Lists read from a file share storage among the configuration's entries;
// copies must outlive the configuration and changes must stay private.
TEST(ResConfig, DependencyListsReadFromAFileAreIndependentValues) {
  ResConfig written;
  for (int i = 0; i < 5000; ++i) {  // more names than one shared block holds
    written.Manifest.Add(Entry(Numbered("r", i), 1, {Numbered("d", i), Numbered("e", i)}));
  }
  written.Manifest.Add(Entry("wide", 1, std::vector<std::string>(5000, "w")));  // longer than a block
  auto read = ResConfig::ReadFile(written.SerializeToMemoryStream(), false);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read.value(), written);

  ResInfo kept = *read->GetResInfo("r7");
  ResInfoDependencies changed = read->GetResInfo("r8")->Dependencies;
  // The argument is an element of the list that is being changed, so its value must survive the
  // list leaving shared storage or growing.
  changed.push_back(changed[0]);
  ResInfoDependencies moved = std::move(kept.Dependencies);
  EXPECT_TRUE(kept.Dependencies.empty());
  kept.Dependencies = {"x"};
  EXPECT_EQ(read->GetResInfo("r8")->Dependencies, (std::vector<ResText>{"d8", "e8"}));
  EXPECT_EQ(read->GetResInfo("r7")->Dependencies, (std::vector<ResText>{"d7", "e7"}));
  // Assigning an error destroys the configuration. The lists taken out before must hold their
  // texts without it, which the comparisons below check.
  read = ReadError{"gone"};  // the configuration and its shared storage owner
  EXPECT_EQ(changed, (std::vector<ResText>{"d8", "e8", "d8"}));
  EXPECT_EQ(moved, (std::vector<ResText>{"d7", "e7"}));
  EXPECT_EQ(kept.Dependencies, std::vector<ResText>{"x"});

  // The same independence for a list built in memory, with no file storage behind it.
  ResInfoDependencies own = {"a"};
  ResInfoDependencies copy = own;
  copy.emplace_back("b");
  EXPECT_EQ(own, std::vector<ResText>{"a"});
  EXPECT_EQ(copy, (std::vector<ResText>{"a", "b"}));
}

// The texts of a configuration read from a file point into the file bytes it
// keeps; everything taken out of it must hold bytes of its own (ASan sees a
// text that still points into freed bytes).
TEST(ResConfig, TextsReadFromAFileOutliveTheConfiguration) {
  const std::string hash(40, 'h');
  const std::string md5 = "0123456789ABCDEF0123456789ABCDEF";
  ResConfig written;
  for (int i = 0; i < 300; ++i) {
    ResInfo e = Entry("textures/characters/" + Numbered("hero", i), 1,
                      {"shared/materials/" + Numbered("m", i), "shared/shaders/standard"});
    e.Hash = hash;
    e.MD5 = md5;
    written.Manifest.Add(std::move(e));
  }
  const std::vector<uint8_t> file = written.SerializeToMemoryStream();
  // Uses EXPECT because a gtest ASSERT returns without a value, which a lambda that returns a
  // configuration cannot do. The result object dies on return, so the configuration has to carry
  // its file bytes along when moved.
  auto read = [&](bool compressed) {
    auto config = compressed ? ResConfig::ReadFile(DeflateStream(StreamFormat::Zlib, file), true) : ResConfig::ReadFile(file, false);
    EXPECT_TRUE(config) << config.error();
    return std::move(config.value());
  };
  auto expectWritten = [&](const ResConfig& c) {
    ASSERT_EQ(c, written);
    for (const ResInfo& e : c.Manifest) {
      EXPECT_EQ(e.Hash, hash);
      EXPECT_EQ(e.Dependencies.back(), "shared/shaders/standard");
    }
  };
  const std::string name = "textures/characters/" + Numbered("hero", 7);

  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed);
    // Declared outside the inner block so that they outlive the configurations they are filled
    // from.
    ResInfo copied;
    ResInfo moved;
    ResText text;
    ResInfoDependencies dependencies;
    std::optional<ResConfig> copy;
    ResConfig movedConfig;
    ResConfig assigned;
    {
      ResConfig config = read(compressed);
      copied = *config.GetResInfo(name);
      ResConfig other = read(compressed);
      // Moves out of a second configuration, because `config` is still copied from and compared as
      // a whole later on.
      moved = std::move(*other.Manifest.Find(name));
      text = config.GetResInfo("textures/characters/" + Numbered("hero", 8))->MD5;
      dependencies = config.GetResInfo("textures/characters/" + Numbered("hero", 9))->Dependencies;
      copy.emplace(config);
      // Fills the target with a read configuration first, so the copy on the next line has to
      // replace texts and the bytes they point into.
      assigned = read(compressed);
      assigned = config;
      // Comes last because `config` is not to be read after it has been moved from.
      movedConfig = std::move(config);
    }
    EXPECT_EQ(copied.bundleName, name);
    EXPECT_EQ(copied.MD5, md5);
    EXPECT_EQ(copied.Dependencies[0], "shared/materials/" + Numbered("m", 7));
    EXPECT_EQ(moved, copied);
    EXPECT_EQ(text, md5);
    EXPECT_EQ(dependencies[0], "shared/materials/" + Numbered("m", 9));
    expectWritten(*copy);
    expectWritten(movedConfig);
    expectWritten(assigned);
    movedConfig = read(compressed);  // move-assigned over a read configuration
    expectWritten(movedConfig);
    EXPECT_EQ(movedConfig.GetAllDependencies(name), (std::vector<std::string>{"shared/materials/" + Numbered("m", 7),
                                                                               "shared/shaders/standard"}));
  }
}

// Keeps an engine with known folders alive during the test. loadPath takes no folder as an
// argument, and the expected paths are built from the two folders given here.
class ResInfoPaths : public ::testing::Test {
 protected:
  ScratchFolder data;
  // Must stay below `data`: the initializer uses that folder, and members are destroyed in reverse
  // order, so the engine goes before the folder does.
  engine::Engine engine{{.dataFolder = (data / "data").string(), .packageFolder = "/pkg"}};
};

TEST_F(ResInfoPaths, LoadPathAndOffsetFollowThePackageOffsets) {
  internalResConfig offsets;
  offsets.Manifest.Add({.name = "ui/packed", .byteOffset = 4096, .suffix = "p0"});
  ResInfo downloaded = Entry("ui/packed", 7);
  ResInfo packed = downloaded;
  packed.isPackageRes = true;
  ResInfo loose = Entry("ui/loose", 9);
  loose.isPackageRes = true;

  const std::string dataFolder = (data / "data").string();
  // The offsets list this name, but the entry is not in the package, so neither suffix nor offset
  // is used.
  EXPECT_EQ(downloaded.loadPath(&offsets), dataFolder + "/gameres/ui/packed_7");
  EXPECT_EQ(downloaded.bundleOffset(&offsets), 0);
  // The suffix follows the CRC, each after an underscore. This path and the offset below belong
  // together, as both come from the same listed item.
  EXPECT_EQ(packed.loadPath(&offsets), "/pkg/gameres/ui/packed_7_p0");
  EXPECT_EQ(packed.bundleOffset(&offsets), 4096);
  EXPECT_EQ(packed.loadPath(nullptr), "/pkg/gameres/ui/packed_7");  // offsets not loaded
  EXPECT_EQ(packed.bundleOffset(nullptr), 0);
  EXPECT_EQ(loose.loadPath(&offsets), "/pkg/gameres/ui/loose_9");  // not listed
  EXPECT_EQ(loose.bundleOffset(&offsets), 0);
}

TEST(InternalResConfig, RoundTripAndMalformedFiles) {
  internalResConfig c;
  c.Manifest.Add({.name = "b/one", .byteOffset = 16, .suffix = "s1", .externData = "dropped"});
  c.Manifest.Add({.name = "a/two", .byteOffset = -1, .suffix = ""});
  Bytes expected;
  expected.le32(2).u8(5).raw("b/one").le32(16).u8(2).raw("s1").u8(0);
  expected.u8(5).raw("a/two").le32(0xFFFFFFFF).u8(0).u8(0);
  // Items are written in the order they were added, not sorted by name, and the offset -1 is
  // stored as FF FF FF FF.
  EXPECT_EQ(c.SerializeToMemoryStream(), expected.b);  // externData is written empty

  ScratchFolder dir;
  c.SaveFile(dir / "internalResConfig.jz", true);
  auto read = internalResConfig::ReadFile(ReadFileBytes(dir / "internalResConfig.jz"), true);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->Find("b/one")->byteOffset, 16);
  EXPECT_EQ(read->Find("a/two")->suffix, "");

  auto bad = expected.b;
  // Skips the count, the name's length, "b/one", the offset and the suffix's length: 4 + 1 + 5 + 4
  // + 1 = 15, the first character of "s1".
  bad[4 + 1 + 5 + 4 + 1] = '/';  // suffix "/1"
  auto refused = internalResConfig::ReadFile(bad, false);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("separator in suffix"), std::string::npos);
  for (size_t n = 0; n < expected.b.size(); ++n) EXPECT_FALSE(internalResConfig::ReadFile(std::span(expected.b.data(), n), false));
}

TEST(MiniResConfig, JsonFormsAndDeferredTest) {
  MiniResConfig mini;
  mini.replaceResConfig = {{"scene/big", "scene/small"}, {"ui/hd", "ui/sd"}};
  ScratchFolder dir;
  for (bool indented : {true, false}) {
    mini.SaveFile(dir / "miniResConfig.jz", indented);
    auto stored = ReadFileBytes(dir / "miniResConfig.jz");
    auto text = InflateStream(StreamFormat::Zlib, stored);
    // Both forms are compressed; the flag decides just the line breaks of the JSON inside.
    EXPECT_EQ(std::string(text.begin(), text.end()).find('\n') != std::string::npos, indented);
    auto read = MiniResConfig::ReadFile(stored, true);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read.value(), mini);
  }
  EXPECT_FALSE(MiniResConfig::ReadFile(DeflateStream(StreamFormat::Zlib, testing::Bytes("[1]")), true));

  ResConfig c;
  c.Manifest.Add(Entry("map/1", 1, {"map/shared"}));
  c.Manifest.Add(Entry("map/shared", 1, {"scene/big"}));
  c.Manifest.Add(Entry("ui/main", 1));
  // The configuration has no entry of this name. Being a key of the replacement table is enough.
  EXPECT_TRUE(mini.ValidateMiniRes("scene/big", c));
  // map/1 needs map/shared, which needs scene/big, so the match is found two steps down.
  EXPECT_TRUE(mini.ValidateMiniRes("map/1", c));  // through its dependencies
  EXPECT_FALSE(mini.ValidateMiniRes("ui/main", c));
  EXPECT_FALSE(MiniResConfig{}.ValidateMiniRes("scene/big", c));
}

TEST(ResPatchInfo, CrcAloneDecidesWhatIsFetched) {
  ResConfig oldC, newC;
  oldC.Version = 3;
  oldC.svnVersion = 30;
  oldC.lz4CRC = 1;
  newC.Version = 4;
  newC.svnVersion = 40;
  newC.lzmaCRC = 9;
  oldC.Manifest.Add(Entry("same", 1, {}, 10));
  oldC.Manifest.Add(Entry("changed", 1, {}, 20));
  oldC.Manifest.Add(Entry("gone", 1, {}, 30));
  // Size and MD5 differ but the CRC does not, so this entry must stay out of the update list.
  ResInfo sameButOtherDigest = Entry("same", 1, {}, 11);
  sameButOtherDigest.MD5 = "FFFF";
  newC.Manifest.Add(sameButOtherDigest);
  newC.Manifest.Add(Entry("changed", 2, {}, 21));
  newC.Manifest.Add(Entry("added", 5, {}, 22));

  auto plan = ResPatchInfo::Generate(&oldC, &newC);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->CurVer, 3);
  EXPECT_EQ(plan->CurSvnVer, 30);
  EXPECT_EQ(plan->CurLz4CRC, 1u);
  EXPECT_EQ(plan->EndVer, 4);
  EXPECT_EQ(plan->EndSvnVer, 40);
  EXPECT_EQ(plan->EndLzmaCRC, 9u);
  ASSERT_EQ(plan->updateList.size(), 2u);
  EXPECT_EQ(plan->updateList[0], Entry("changed", 2, {}, 21));
  EXPECT_EQ(plan->updateList[1].bundleName, "added");
  // Sums the new sizes of what is fetched, 21 + 22; the old sizes and the unchanged entry do not
  // count.
  EXPECT_EQ(plan->TotalFileSize, 43);
  EXPECT_EQ(plan->removeList, std::vector<std::string>{"gone"});

  ResConfig sameVersion = newC;
  sameVersion.Version = 3;
  // Equal version numbers give no plan, even though the entries differ.
  EXPECT_FALSE(ResPatchInfo::Generate(&oldC, &sameVersion));
  EXPECT_FALSE(ResPatchInfo::Generate(nullptr, &newC));

  // Sizes from outside add up without wrapping.
  ResConfig huge = newC;
  // Together with the 22 of "added" the sum would pass the largest 64-bit value, so the total
  // stops at that limit.
  huge.Manifest.Set(Entry("changed", 3, {}, std::numeric_limits<int64_t>::max() - 1));
  EXPECT_EQ(ResPatchInfo::Generate(&oldC, &huge)->TotalFileSize, std::numeric_limits<int64_t>::max());

  MiniResConfig deferred;
  deferred.replaceResConfig["same"] = "placeholder";
  // With the flag set and a mini configuration given, equal versions still give a plan. "same" is
  // fetched despite its unchanged CRC because it is a key of the replacement table, and it joins
  // "changed" and "added".
  auto full = ResPatchInfo::Generate(&oldC, &sameVersion, true, &deferred);
  ASSERT_TRUE(full);
  ASSERT_EQ(full->updateList.size(), 3u);
  EXPECT_EQ(full->updateList[0].bundleName, "same");
}

}  // namespace
}  // namespace tessera
