/*
 * Checks how a data table is read by name and how the whole folder is dumped. A table file holds 4
 * tag bytes followed by a zip archive, and the wanted entry carries the file's own name. A missing
 * table or entry gives nothing, while a damaged archive throws; the dump turns that failure into a
 * log message and carries on.
 */
#include <gtest/gtest.h>

#include "script_package/lua_zip.h"
#include "engine/engine.h"
#include "io/file_io.h"
#include "io/tests/io_test_support.h"
#include "io/zip_archive.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

// A data-table file: 4 tag bytes, then an archive with the named entries.
std::vector<uint8_t> TableFile(std::initializer_list<std::pair<const char*, const char*>> entries) {
  ZipWriter writer = ZipWriter::CreateMemory();
  for (const auto& [name, content] : entries) writer.AddBytes(name, Bytes(content));
  auto archive = writer.FinishToMemory();
  std::vector<uint8_t> file{'T', 'A', 'G', '1'};
  file.insert(file.end(), archive.begin(), archive.end());
  return file;
}

class LuaZipTest : public ::testing::Test {
 protected:
  fs::path Data() const { return dir / "data_folder"; }
  tessera::testing::ScratchFolder dir;
  testing::LogRecorder log;
  // Declared after dir, because members are initialised in order and Data() reads dir. LuaZip is
  // called with a bare table name, so the folder has to reach it through the engine.
  engine::Engine engine{engine::EngineConfig{.dataFolder = Data().string()}};
};

TEST_F(LuaZipTest, ReadsTheEntryNamedAfterTheTable) {
  WriteFileBytes(Data() / "data/item", TableFile({{"other", "x"}, {"item", "return { sword = 1 }"}}));
  WriteFileBytes(Data() / "data/wrong", TableFile({{"Wrong", "x"}}));
  WriteFileBytes(Data() / "data/tag_only", Bytes("TAG1"));
  auto item = LuaZip::LoadFile("item");
  ASSERT_TRUE(item);
  EXPECT_EQ(std::string(item->begin(), item->end()), "return { sword = 1 }");
  EXPECT_FALSE(LuaZip::LoadFile("wrong"));     // the entry name must match exactly
  EXPECT_FALSE(LuaZip::LoadFile("tag_only"));  // no longer than the tag
  EXPECT_FALSE(LuaZip::LoadFile("missing"));
  WriteFileBytes(dir / "outside", TableFile({{"../outside", "x"}}));
  EXPECT_FALSE(LuaZip::LoadFile("../outside"));  // names are plain file names
  // Longer than the tag, so it goes on to the zip reader and throws instead of counting as
  // missing.
  WriteFileBytes(Data() / "data/damaged", Bytes("TAG1PK\x03\x04 broken"));
  EXPECT_THROW(LuaZip::LoadFile("damaged"), ZipError);
}

TEST_F(LuaZipTest, DumpWritesEveryReadableTable) {
  WriteFileBytes(Data() / "data/a", TableFile({{"a", "A"}}));
  WriteFileBytes(Data() / "data/b", TableFile({{"b", "B"}}));
  WriteFileBytes(Data() / "data/bad", Bytes("TAG1 not a zip"));
  // A leftover in the output folder, which the dump must clear away.
  WriteFileBytes(Data() / "dataout/stale", Bytes("old"));
  LuaZip::DumpAllFile();
  EXPECT_EQ(ReadFileBytes(Data() / "dataout/a"), Bytes("A"));
  EXPECT_EQ(ReadFileBytes(Data() / "dataout/b"), Bytes("B"));
  EXPECT_FALSE(fs::exists(Data() / "dataout/stale"));
  EXPECT_FALSE(fs::exists(Data() / "dataout/bad"));
  EXPECT_EQ(log.Errors(), (std::vector<std::string>{"导出导表文件错误 bad"}));
}

}  // namespace
}  // namespace tessera
