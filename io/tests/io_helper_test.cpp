/*
 * Exercises the path helpers of IOHelper and the stream objects of FileHandler on real files in a
 * scratch folder. Both suites share one fixture, which also records the log. That matters because
 * IOHelper reports failures by logging and not by throwing, so a clean log is part of what many
 * tests assert. The FileHandler tests write through one object, close it, then open a second one
 * on the same path to see what reached the disk.
 */
#include <gtest/gtest.h>

#include "io/file_handler.h"
#include "io/file_io.h"
#include "io/io_helper.h"
#include "io/tests/io_test_support.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

std::string Text(const fs::path& p) {
  auto b = ReadFileBytes(p);
  return {b.begin(), b.end()};
}

// Members are destroyed in reverse order, so the recorder goes before the folder. At gives the
// string form of a path that the helpers take, while dir / name serves the direct file checks.
class IOHelperTest : public ::testing::Test {
 protected:
  std::string At(const std::string& name) const { return (dir / name).string(); }
  tessera::testing::ScratchFolder dir;
  testing::LogRecorder log;
};

TEST_F(IOHelperTest, ExistsDeleteAndClear) {
  EXPECT_FALSE(IOHelper::Exists(""));
  WriteFileBytes(dir / "tree/a.txt", Bytes("a"));
  WriteFileBytes(dir / "tree/sub/b.txt", Bytes("b"));
  EXPECT_TRUE(IOHelper::Exists(At("tree")));
  EXPECT_TRUE(IOHelper::Exists(At("tree/a.txt")));

  // Clearing empties the folder, nested folders included, but keeps the folder itself; Delete
  // below removes it as well.
  IOHelper::ClearDirectory(At("tree"));
  EXPECT_TRUE(fs::is_directory(dir / "tree"));
  EXPECT_TRUE(fs::is_empty(dir / "tree"));

  WriteFileBytes(dir / "tree/sub/c.txt", Bytes("c"));
  IOHelper::Delete(At("tree"));
  EXPECT_FALSE(fs::exists(dir / "tree"));
  IOHelper::Delete(At("tree"));  // already gone
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(IOHelperTest, MoveReplacesAnExistingFileAndMovesFolders) {
  WriteFileBytes(dir / "src.txt", Bytes("new"));
  WriteFileBytes(dir / "deep/dst.txt", Bytes("old"));
  IOHelper::Move(At("src.txt"), At("deep/dst.txt"));
  EXPECT_EQ(Text(dir / "deep/dst.txt"), "new");
  EXPECT_FALSE(fs::exists(dir / "src.txt"));

  // The parent folder "moved" does not exist yet, so Move has to create it.
  IOHelper::Move(At("deep"), At("moved/here"));
  EXPECT_EQ(Text(dir / "moved/here/dst.txt"), "new");
  // A missing source is passed over: nothing is created and, as the last check shows, nothing is
  // logged.
  IOHelper::Move(At("nothing"), At("x"));
  EXPECT_FALSE(fs::exists(dir / "x"));
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(IOHelperTest, CopiesFilesAndTrees) {
  // The 5000 bytes matter further down: copying the one-byte file over this one without truncating
  // would leave "2" followed by 4999 old characters.
  WriteFileBytes(dir / "s/one.txt", Bytes(std::string(5000, '1')));
  WriteFileBytes(dir / "s/sub/two.txt", Bytes("2"));
  // Copy makes the missing folder "c" itself, unlike CopyFile, which fails when the destination
  // folder is absent.
  IOHelper::Copy(At("s/one.txt"), At("c/one.txt"));
  EXPECT_EQ(Text(dir / "c/one.txt"), std::string(5000, '1'));
  IOHelper::CopyDirectory(At("s"), At("copy"));
  EXPECT_EQ(Text(dir / "copy/sub/two.txt"), "2");
  IOHelper::CopyFile(At("s/sub/two.txt"), At("copy/one.txt"));  // truncates the longer file
  EXPECT_EQ(Text(dir / "copy/one.txt"), "2");

  auto files = IOHelper::GetFiles(At("copy"));
  ASSERT_TRUE(files);
  // Only files directly in the folder are listed, with their full paths, so copy/sub/two.txt is
  // not among them.
  EXPECT_EQ(*files, (std::vector<std::string>{At("copy/one.txt")}));
  EXPECT_FALSE(IOHelper::GetFiles(""));
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(IOHelperTest, FailuresAreLoggedAsTwoLines) {
  WriteFileBytes(dir / "file.txt", Bytes("f"));
  IOHelper::CopyFile(At("file.txt"), At("no/folder/x.txt"));  // the destination folder must exist
  // A regular file stands where the parent folder would be, so creation must fail.
  IOHelper::CreateDirectory(At("file.txt/sub"));
  auto errors = log.Errors();
  // Two failures at two lines each put the headline of each failure at index 0 and index 2.
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[0], "CopyFile Error " + At("file.txt") + " " + At("no/folder/x.txt"));
  EXPECT_EQ(errors[2], "CreateDirectory Error " + At("file.txt/sub"));
  EXPECT_FALSE(IOHelper::GetFiles(At("missing")));
  // GetFiles on a missing folder adds a single line, 4 + 1 = 5, whereas an empty path returns
  // nothing without logging.
  EXPECT_EQ(log.Errors().size(), 5u);
}

class FileHandlerTest : public IOHelperTest {};

TEST_F(FileHandlerTest, TextWritersAndReaders) {
  EXPECT_EQ(FileHandler::CreateText(""), nullptr);
  // Appending requires an existing file: null comes back and no file is created.
  EXPECT_EQ(FileHandler::AppendText(At("missing.txt")), nullptr);
  EXPECT_FALSE(fs::exists(dir / "missing.txt"));

  auto writer = FileHandler::CreateText(At("new/log.txt"));
  ASSERT_NE(writer, nullptr);
  writer->WriteText("第一行\n");
  writer->WriteText("");
  // The writer was opened for text, so these bytes are dropped without an error; the read below
  // shows only the two lines.
  writer->WriteByte(Bytes("ignored: not a byte writer"));
  writer->Close();
  auto append = FileHandler::AppendText(At("new/log.txt"));
  append->WriteText("second\n");
  append->Close();
  append->WriteText("after close");  // nothing

  auto reader = FileHandler::OpenText(At("new/log.txt"));
  EXPECT_FALSE(reader->ReadByte());  // a text reader has no byte stream
  EXPECT_EQ(reader->ReadText(), "第一行\nsecond\n");
  EXPECT_EQ(reader->ReadText(), "");
}

TEST_F(FileHandlerTest, ByteStreamsAndCompressedText) {
  EXPECT_EQ(FileHandler::OpenByte(At("no/such/file")), nullptr);
  WriteFileBytes(dir / "empty.bin", {});
  // An empty file gives an empty vector, which differs from the missing value a text reader
  // returns from ReadByte.
  EXPECT_EQ(FileHandler::OpenByte(At("empty.bin"))->ReadByte(), std::vector<uint8_t>{});

  auto writer = FileHandler::CreateByte(At("b/packed.bin"));
  writer->WriteCompressText("压缩的文本 compressed text");
  writer->Close();
  auto reader = FileHandler::OpenByte(At("b/packed.bin"));
  EXPECT_EQ(reader->ReadCompressText(), "压缩的文本 compressed text");
  // Read again at the end: nothing is left, and no stale bytes are handed out.
  EXPECT_EQ(reader->ReadByte(), std::vector<uint8_t>{});

  auto raw = FileHandler::CreateByte(At("b/raw.bin"));
  raw->WriteByte(std::vector<uint8_t>{0, 1, 2});
  // Separate writes are joined with nothing between them, so the reader gets 0, 1, 2, 3 as one
  // run.
  raw->WriteByte(std::vector<uint8_t>{3});
  raw->Close();
  EXPECT_EQ(FileHandler::OpenByte(At("b/raw.bin"))->ReadByte(), (std::vector<uint8_t>{0, 1, 2, 3}));
  // These four bytes are no compressed stream, and the read throws instead of returning the raw
  // bytes as text.
  EXPECT_ANY_THROW(FileHandler::OpenByte(At("b/raw.bin"))->ReadCompressText());
}

}  // namespace
}  // namespace tessera
