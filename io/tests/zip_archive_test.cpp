/*
 * Checks archive writing, reading and extraction, mostly on archives built in memory and then
 * opened from their bytes. The first tests cover the reader and writer alone: name encoding,
 * passwords, updates and damage. The rest extract into a scratch folder and look at what is on
 * disk afterwards, since a refused or damaged archive must leave no new file and no changed one.
 * Archives that the writer cannot produce are made by flipping bytes or by editing the entry
 * attributes through libzip.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include "io/file_io.h"
#include "io/tests/io_test_support.h"
#include "io/zip_archive.h"
#include "io/zip_extract.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

// A name that ends in a slash becomes a folder entry and its content is ignored. Entries are added
// in the order given, which the tests use when they read by index.
std::vector<uint8_t> ArchiveOf(const std::vector<std::pair<std::string, std::string>>& entries,
                               const ZipOptions& options = {}) {
  ZipWriter writer = ZipWriter::CreateMemory(options);
  for (const auto& [name, content] : entries) {
    if (!name.empty() && name.back() == '/') {
      writer.AddDirectory(name);
    } else {
      writer.AddBytes(name, Bytes(content));
    }
  }
  return writer.FinishToMemory();
}

std::string ReadText(const fs::path& path) {
  auto bytes = ReadFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

TEST(ZipArchiveTest, NamesAreUtf8ByDefaultAndInTheCodePageWhenAsked) {
  auto utf8 = ArchiveOf({{"界面/登录.lua", "print(1)"}, {"ascii.txt", "a"}});
  ZipReader reader = ZipReader::OpenMemory(utf8);
  ASSERT_EQ(reader.EntryCount(), 2u);
  EXPECT_EQ(reader.Entry(0).name, "界面/登录.lua");
  auto found = reader.Find("界面/登录.lua");
  ASSERT_TRUE(found);
  EXPECT_EQ(reader.ReadEntry(found->index, 100), Bytes("print(1)"));
  EXPECT_FALSE(reader.Find("ASCII.TXT"));  // exact, case-sensitive

  ZipOptions gbk{.codePage = "GBK"};
  auto legacy = ArchiveOf({{"中文.txt", "x"}}, gbk);
  // The name is stored in GBK bytes, not flagged as UTF-8.
  const std::vector<uint8_t> gbkName = {0xD6, 0xD0, 0xCE, 0xC4, '.', 't', 'x', 't'};
  // Searching the raw bytes proves what was stored without trusting the reader, which could undo a
  // wrong encoding with the same mistake.
  EXPECT_NE(std::search(legacy.begin(), legacy.end(), gbkName.begin(), gbkName.end()), legacy.end());
  EXPECT_EQ(ZipReader::OpenMemory(legacy, gbk).Entry(0).name, "中文.txt");
  // A UTF-8-flagged name stays UTF-8 whatever code page the reader is given.
  EXPECT_EQ(ZipReader::OpenMemory(utf8, gbk).Entry(0).name, "界面/登录.lua");
}

TEST(ZipArchiveTest, PasswordProtectsEntries) {
  ZipOptions secret{.password = "pa55"};
  auto bytes = ArchiveOf({{"a.txt", "hidden"}}, secret);
  EXPECT_EQ(ZipReader::OpenMemory(bytes, secret).ReadEntry(0, 100), Bytes("hidden"));
  // Opening and reading share one statement, so the test fixes the error type but not which of the
  // two calls throws.
  EXPECT_THROW(ZipReader::OpenMemory(bytes).ReadEntry(0, 100), ZipError);
}

TEST(ZipArchiveTest, UpdateAddsToAnArchiveInMemory) {
  auto bytes = ArchiveOf({{"a.txt", "A"}});
  ZipWriter writer = ZipWriter::UpdateMemory(bytes);
  writer.AddBytes("b.txt", Bytes("B"));
  // FinishToMemory closes the writer for good. The old entry and the new one are both in the
  // result, and the later AddBytes throws.
  ZipReader reader = ZipReader::OpenMemory(writer.FinishToMemory());
  ASSERT_EQ(reader.EntryCount(), 2u);
  EXPECT_EQ(reader.ReadEntry(reader.Find("a.txt")->index, 10), Bytes("A"));
  EXPECT_EQ(reader.ReadEntry(reader.Find("b.txt")->index, 10), Bytes("B"));
  EXPECT_THROW(writer.AddBytes("c.txt", Bytes("C")), ZipError);  // finished
}

TEST(ZipArchiveTest, DamagedArchivesThrow) {
  auto bytes = ArchiveOf({{"a.txt", std::string(5000, 'a')}, {"b.txt", "b"}});
  // The bytes start with a local entry signature but hold no central directory. The space after
  // \x04 also ends the hex escape.
  EXPECT_THROW(ZipReader::OpenMemory(Bytes("PK\x03\x04 nothing")), ZipError);
  // A ZIP file ends with a 22-byte end record when it has no comment, so cutting 10 bytes leaves
  // that record incomplete.
  EXPECT_THROW(ZipReader::OpenMemory(std::vector<uint8_t>(bytes.begin(), bytes.end() - 10)), ZipError);
  // A file that cannot be opened is a FileError, which callers can tell apart from a broken
  // archive.
  EXPECT_THROW(ZipReader::OpenFile("/nonexistent/x.zip"), FileError);
  // Corrupt the first entry's compressed data (it starts after the 30-byte header and the name).
  auto corrupt = bytes;
  // The name a.txt has 5 bytes, so bytes 35 to 50 are changed. The directory at the end stays
  // whole, so opening works and the damage shows when the entry is read.
  for (size_t i = 0; i < 16; ++i) corrupt[30 + 5 + i] ^= 0xA5;
  ZipReader reader = ZipReader::OpenMemory(corrupt);
  EXPECT_THROW(reader.ReadEntry(0, 1 << 20), ZipError);
}

TEST(SafeEntryPathTest, RefusesNamesLeavingTheFolder) {
  struct Case {
    const char* name;
    const char* path;  // nullptr: refused
  };
  // Accepted names are normalised: a leading ./, a doubled slash and a final slash disappear. The
  // name a/.. is refused although it would stay inside the folder, and backslashes and drive
  // letters are refused on every platform. Names that leave nothing, such as ./, are refused too.
  const Case cases[] = {
      {"a.txt", "a.txt"},    {"dir/b.txt", "dir/b.txt"}, {"./c.txt", "c.txt"}, {"d//e", "d/e"},
      {"dir/", "dir"},       {"../x", nullptr},          {"a/../../x", nullptr}, {"a/..", nullptr},
      {"/etc/passwd", nullptr}, {"a\\..\\x", nullptr},   {"C:/x", nullptr},    {"c:x", nullptr},
      {"", nullptr},         {"./", nullptr},
  };
  for (const auto& c : cases) {
    // The string is new for each case, so a reason left from an earlier refusal cannot satisfy the
    // check.
    std::string reason;
    auto path = SafeEntryPath(c.name, &reason);
    if (c.path) {
      ASSERT_TRUE(path) << c.name << ": " << reason;
      EXPECT_EQ(path->generic_string(), c.path);
    } else {
      EXPECT_FALSE(path) << c.name;
      EXPECT_FALSE(reason.empty());
    }
  }
}

class ExtractTest : public ::testing::Test {
 protected:
  testing::ScratchFolder dir;
  // This initialiser reads dir, so it must stay below it. The folder itself is not created here;
  // the code under test or the test does that.
  fs::path out = dir / "out";
};

TEST_F(ExtractTest, WritesFilesAndFoldersAndCountsEveryEntry) {
  // Four entries are listed, one of them a folder, so both counts are 4. The folders c and c/d
  // have no entry of their own and must be made for e.txt.
  ZipReader reader = ZipReader::OpenMemory(ArchiveOf({{"a.txt", "A"}, {"sub/", ""}, {"sub/b.txt", "B"}, {"c/d/e.txt", "E"}}));
  uint64_t total = 0, entries = 0;
  ExtractArchive(reader, out, {}, [&](uint64_t t) { total = t; }, [&] { ++entries; });
  EXPECT_EQ(total, 4u);
  EXPECT_EQ(entries, 4u);
  EXPECT_EQ(ReadText(out / "a.txt"), "A");
  EXPECT_EQ(ReadText(out / "sub/b.txt"), "B");
  EXPECT_EQ(ReadText(out / "c/d/e.txt"), "E");
  // No file with the temporary suffix may remain once extraction succeeds.
  EXPECT_FALSE(fs::exists(out / "a.txt.~extract"));
}

TEST_F(ExtractTest, OverwriteOffKeepsExistingFiles) {
  WriteFileBytes(out / "a.txt", Bytes("old"));
  ZipReader reader = ZipReader::OpenMemory(ArchiveOf({{"a.txt", "new"}, {"b.txt", "B"}}));
  // With overwrite off, a.txt is skipped while b.txt, which does not exist yet, is still written.
  ExtractArchive(reader, out, {.overwrite = false});
  EXPECT_EQ(ReadText(out / "a.txt"), "old");
  EXPECT_EQ(ReadText(out / "b.txt"), "B");
  ExtractArchive(reader, out);
  EXPECT_EQ(ReadText(out / "a.txt"), "new");
}

TEST_F(ExtractTest, HostileEntryRefusesTheWholeArchiveBeforeWriting) {
  for (const char* hostile : {"../escape.txt", "/tmp/abs.txt", "sub\\..\\..\\x.txt", "C:/x.txt"}) {
    // The bad entry comes second on purpose. If names were checked during extraction, first.txt
    // would already be on disk when the error came.
    ZipReader reader = ZipReader::OpenMemory(ArchiveOf({{"first.txt", "1"}, {hostile, "evil"}}));
    try {
      ExtractArchive(reader, out);
      ADD_FAILURE() << hostile << " was extracted";
    } catch (const ZipError& e) {
      // The message has to contain the offending name exactly as it is stored in the archive.
      EXPECT_NE(std::string(e.what()).find(hostile), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(out / "first.txt")) << hostile;
  }
  EXPECT_FALSE(fs::exists(dir / "escape.txt"));
}

TEST_F(ExtractTest, RefusesLinkEntriesAndLinksInTheFolder) {
  ZipWriter writer = ZipWriter::CreateMemory();
  // A symbolic link is stored as an entry whose content is the link target, so this becomes a link
  // to /etc once its mode is changed below.
  writer.AddBytes("link", Bytes("/etc"));
  auto bytes = writer.FinishToMemory();
  {
    // Mark the entry as a Unix symbolic link, as `zip --symlinks` would.
    zip_error_t error;
    // The zero tells libzip not to free the buffer, which still belongs to bytes.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    // zip_close releases the archive's reference to the source. The extra one taken here keeps the
    // source readable afterwards, and zip_source_free gives it back.
    zip_source_keep(source);
    zip_t* archive = zip_open_from_source(source, 0, &error);
    ASSERT_NE(archive, nullptr);
    // For Unix entries the upper 16 bits of the attributes hold the file mode: 0120777 octal is
    // 0xA1FF, which gives 0xA1FF0000. The unsigned 0777u keeps the shift from overflowing a signed
    // int.
    ASSERT_EQ(zip_file_set_external_attributes(archive, 0, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16), 0);
    ASSERT_EQ(zip_close(archive), 0);
    zip_source_open(source);
    zip_source_seek(source, 0, SEEK_END);
    // The rewritten archive may differ in length, so the end position gives the new size before
    // the data is read back.
    bytes.resize(size_t(zip_source_tell(source)));
    zip_source_seek(source, 0, SEEK_SET);
    zip_source_read(source, bytes.data(), bytes.size());
    zip_source_close(source);
    zip_source_free(source);
  }
  EXPECT_THROW(ExtractArchive(ZipReader::OpenMemory(bytes), out), ZipError);
  EXPECT_FALSE(fs::exists(out / "link"));

  fs::create_directories(out);
  fs::create_directories(dir / "elsewhere");
  // Here the archive is harmless but the folder is not: following the link would put x.txt into
  // elsewhere, outside the output folder.
  fs::create_symlink(dir / "elsewhere", out / "shortcut");
  EXPECT_THROW(ExtractArchive(ZipReader::OpenMemory(ArchiveOf({{"shortcut/x.txt", "x"}})), out), ZipError);
  EXPECT_FALSE(fs::exists(dir / "elsewhere/x.txt"));
}

TEST_F(ExtractTest, CapsTheTotalSize) {
  ZipReader reader = ZipReader::OpenMemory(ArchiveOf({{"a", std::string(600, 'a')}, {"b", std::string(600, 'b')}}));
  // The two entries add up to 1200 bytes, above the limit of 1000, although each one alone would
  // fit. A limit of exactly 1200 is accepted below.
  EXPECT_THROW(ExtractArchive(reader, out, {.maxTotalBytes = 1000}), ZipError);
  EXPECT_FALSE(fs::exists(out / "a"));  // refused from the declared sizes, before writing
  ExtractArchive(reader, out, {.maxTotalBytes = 1200});
  EXPECT_EQ(fs::file_size(out / "b"), 600u);
}

TEST_F(ExtractTest, DamagedEntryLeavesTheOldFileInPlace) {
  WriteFileBytes(out / "a.txt", Bytes("good old content"));
  auto bytes = ArchiveOf({{"a.txt", std::string(5000, 'n')}});
  // Bytes 35 to 42 are changed, just after the header and the 5-byte name. The fault thus appears
  // while the entry is being unpacked, when an old file is at risk.
  for (size_t i = 0; i < 8; ++i) bytes[30 + 5 + i] ^= 0xA5;
  EXPECT_THROW(ExtractArchive(ZipReader::OpenMemory(bytes), out), ZipError);
  // The old content survives because new data goes to a temporary name first, and that file is
  // gone after the failure.
  EXPECT_EQ(ReadText(out / "a.txt"), "good old content");
  EXPECT_FALSE(fs::exists(out / "a.txt.~extract"));
}

}  // namespace
}  // namespace tessera
