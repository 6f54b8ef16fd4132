/*
 * Exercises the life of a script package: building it from a folder or from in-memory entries,
 * writing its encrypted form, loading that back, making a patch between two packages and merging
 * it. The fixture hands each test its own scratch folder and log recorder, because several results
 * show up as files or log messages. Loading from bytes reports failure by throwing
 * ScriptPackageError, while loading from a path logs it, and both leave the previous content in
 * place. Header and Record build plain bytes by hand, so that malformed records can be encrypted
 * and reach the checks behind decryption.
 */
#include <gtest/gtest.h>

#include "script_package/lua_script.h"
#include "script_package/package_codec.h"
#include "io/file_io.h"
#include "io/md5_hashing.h"
#include "io/tests/io_test_support.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

// Turns a missing entry into a marker text, so a comparison with "" passes for an empty file but
// not for an absent one.
std::string Text(const std::optional<std::vector<uint8_t>>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
}

class LuaScriptTest : public ::testing::Test {
 protected:
  // A script folder: main.lua, ui/login.lua, proto/login.pb, and a file that is not packed.
  void WriteScripts(const fs::path& root) {
    WriteFileBytes(root / "main.lua", Bytes("return { start = function() end }"));
    // The 5000 repeated bytes plus 16 of code give the 5016 expected below, and the long run is
    // what lets the block shrink under 200 bytes.
    WriteFileBytes(root / "ui/login.lua", Bytes(std::string(5000, 'x') + "local login = {}"));
    WriteFileBytes(root / "proto/login.pb", Bytes("\x0a\x05login"));
    WriteFileBytes(root / "notes.txt", Bytes("not a script"));
  }
  static LuaScript Package(std::initializer_list<std::pair<const char*, const char*>> files, int32_t version) {
    LuaScript script;
    for (const auto& [name, content] : files) script.Put(LuaScript::MakeFileInfo(name, Bytes(content)));
    script.scriptVersion = version;
    return script;
  }

  tessera::testing::ScratchFolder dir;
  testing::LogRecorder log;
};

TEST_F(LuaScriptTest, EmptyPackageSizes) {
  LuaScript empty;
  // Version and record count take 4 bytes apiece, giving 8; encrypting adds a 4-byte length word,
  // giving 12.
  EXPECT_EQ(empty.GetPlainBytes(0).size(), 8u);
  EXPECT_EQ(empty.GetEncryptByte().size(), 12u);
}

TEST_F(LuaScriptTest, BuildsFromAFolderAndReadsEntries) {
  WriteScripts(dir / "src");
  LuaScript script;
  script.LoadFromDir(dir / "src");
  std::vector<std::string> names;
  for (const auto& [name, info] : script.fileDict()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"main.lua", "proto/login.pb", "ui/login.lua"}));
  const LuaFileInfo& login = script.fileDict().at("ui/login.lua");
  EXPECT_EQ(login.uncompressLength, 5016);
  EXPECT_LT(login.compressData.size(), 200u);
  // The hash covers the compressed block, so comparing it with a hash of the script text would
  // fail.
  EXPECT_EQ(login.hash, MD5Hashing::HashBytes(login.compressData));
  EXPECT_EQ(Text(script.Load("ui/login.lua")).substr(5000), "local login = {}");
  EXPECT_EQ(Text(script.Load("proto/login.pb")), "\x0a\x05login");
  EXPECT_FALSE(script.Load("main"));  // stored with its extension
  EXPECT_FALSE(script.Load("Main.lua"));
}

TEST_F(LuaScriptTest, FileFormIsAPureFunctionOfContentAndVersion) {
  WriteScripts(dir / "src");
  LuaScript built;
  built.LoadFromDir(dir / "src");
  built.scriptVersion = 7;
  // Nothing above creates the out folder, so saving has to cope with its absence; the returned
  // bytes are the ones written.
  auto saved = built.SaveToFile(dir / "out/script");
  EXPECT_EQ(ReadFileBytes(dir / "out/script"), saved);

  auto loaded = LuaScript::CreataFrom(dir / "out/script");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->scriptVersion, 7);
  EXPECT_EQ(loaded->GetEncryptByte(), saved);
  EXPECT_EQ(Text(loaded->Load("main.lua")), "return { start = function() end }");
  EXPECT_NE(loaded->GetEncryptByte(8), saved);  // the header carries the version asked for

  // Records are written by name whatever order they were added in.
  LuaScript a = Package({{"b.lua", "B"}, {"a.lua", "A"}}, 1);
  LuaScript b = Package({{"a.lua", "A"}, {"b.lua", "B"}}, 1);
  EXPECT_EQ(a.GetEncryptByte(), b.GetEncryptByte());
  // A missing file gives null here, whereas an existing file that is no package makes the same
  // call throw.
  EXPECT_EQ(LuaScript::CreataFrom(dir / "missing"), nullptr);
}

TEST_F(LuaScriptTest, PatchThenMergeGivesTheNewPackageByteForByte) {
  LuaScript oldZip = Package({{"keep.lua", "same"}, {"change.lua", "v1"}, {"drop.lua", "gone"}}, 3);
  LuaScript newZip = Package({{"keep.lua", "same"}, {"change.lua", "v2"}, {"add.lua", "new"}, {"empty.lua", ""}}, 4);
  LuaScript patch = LuaScript::MakePatch(oldZip, newZip);
  EXPECT_EQ(patch.scriptVersion, 4);
  std::vector<std::string> names;
  for (const auto& [name, info] : patch.fileDict()) names.push_back(name);
  // keep.lua is identical on both sides and stays out of the patch; drop.lua appears although the
  // new package lacks it, because a removal has to be recorded.
  EXPECT_EQ(names, (std::vector<std::string>{"add.lua", "change.lua", "drop.lua", "empty.lua"}));
  EXPECT_TRUE(patch.fileDict().at("drop.lua").IsDeletionMarker());
  EXPECT_FALSE(patch.fileDict().at("empty.lua").IsDeletionMarker());  // an empty file is content, not a removal

  // Through the file form, as the update receives it.
  LuaScript received;
  received.LoadFrom(std::span<const uint8_t>(patch.GetEncryptByte()));
  log.Clear();
  oldZip.MergePatch(received);
  // Equal bytes also prove that the version moved from 3 to 4, since the header carries it.
  EXPECT_EQ(oldZip.GetEncryptByte(), newZip.GetEncryptByte());
  // The sizes are the plain lengths: "new" is 3, "v2" is 2 and the empty file 0.
  EXPECT_EQ(log.Messages(), (std::vector<std::string>{"合并补丁 version=4\n+add.lua size=3\n+change.lua size=2\n"
                                                      "-drop.lua\n+empty.lua size=0\n"}));
  EXPECT_EQ(Text(oldZip.Load("empty.lua")), "");

  LuaScript same = LuaScript::MakePatch(newZip, newZip);
  EXPECT_TRUE(same.fileDict().empty());
  EXPECT_EQ(same.scriptVersion, 4);
}

TEST_F(LuaScriptTest, MergeNeedsAHigherVersion) {
  LuaScript package = Package({{"a.lua", "A"}, {"b.lua", "B"}}, 5);
  auto before = package.GetEncryptByte();
  LuaScript samePatch = Package({{"c.lua", "C"}}, 5);
  package.MergePatch(samePatch);
  EXPECT_EQ(package.GetEncryptByte(), before);
  EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Script Merge Error! ScriptVersion=5 PatchVersion=5"}));

  LuaScript deletions;
  deletions.scriptVersion = 6;
  deletions.Put(LuaFileInfo::DeletionMarker("a.lua"));
  // Removing a name the package does not hold must not fail the merge.
  deletions.Put(LuaFileInfo::DeletionMarker("never-there.lua"));
  package.MergePatch(deletions);
  EXPECT_EQ(package.scriptVersion, 6);
  EXPECT_FALSE(package.Load("a.lua"));
  EXPECT_EQ(Text(package.Load("b.lua")), "B");
}

// Plain package bytes: a header for `count` records, then hand-written records.
std::vector<uint8_t> Header(int32_t count) {
  std::vector<uint8_t> out;
  package_codec::PutInt32(out, 1);
  package_codec::PutInt32(out, count);
  return out;
}
// The lengths are written as given, without looking at data, so a record can lie about its block.
// The hash field just holds a constant. Returning out lets calls nest to append several records.
std::vector<uint8_t>& Record(std::vector<uint8_t>& out, const std::string& name, int32_t uncompressed,
                             int32_t compressed, const std::vector<uint8_t>& data) {
  package_codec::PutString(out, name);
  package_codec::PutString(out, LuaFileInfo::DELETION_HASH);
  package_codec::PutInt32(out, uncompressed);
  package_codec::PutInt32(out, compressed);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}
std::vector<uint8_t> OneRecord(const std::string& name, int32_t uncompressed, int32_t compressed,
                               const std::vector<uint8_t>& data, int32_t count = 1) {
  auto out = Header(count);
  return Record(out, name, uncompressed, compressed, data);
}

TEST_F(LuaScriptTest, MalformedPackagesFailAsAWholeAndKeepTheContent) {
  auto goodPlain = Package({{"a.lua", "A"}, {"b.lua", "B"}}, 2).GetPlainBytes(2);
  auto repeated = Header(2);
  // The count of 2 matches the two records, so the repeated name is what the loader has to object
  // to.
  Record(Record(repeated, "x.lua", 0, 0, {}), "x.lua", 0, 0, {});
  struct Case {
    const char* what;
    std::vector<uint8_t> plain;
    const char* message;
  };
  const Case cases[] = {
      {"truncated", std::vector<uint8_t>(goodPlain.begin(), goodPlain.end() - 1), "runs past the end"},
      {"count too large", OneRecord("a.lua", 0, 0, {}, 1000), "record count 1000 does not fit"},
      {"negative length", OneRecord("a.lua", -1, 0, {}), "negative length"},
      {"impossible ratio", OneRecord("a.lua", 1 << 30, 4, {1, 2, 3, 4}), "cannot come from 4 bytes"},
      {"data past the end", OneRecord("a.lua", 10, 50, {1, 2}), "data of 50 bytes runs past the end"},
      {"repeated name", repeated, "repeated name"},
  };
  for (const auto& c : cases) {
    LuaScript script = Package({{"kept.lua", "K"}}, 9);
    try {
      // Encrypting the bytes with the default key makes decryption succeed, so the error comes
      // from parsing the records.
      script.LoadFrom(std::span<const uint8_t>(LuaScript::Encrypt(c.plain)));
      ADD_FAILURE() << c.what;
    } catch (const ScriptPackageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
    // Version 9 and kept.lua surviving shows that nothing from the bad package was applied, even
    // when its first record was readable.
    EXPECT_EQ(script.scriptVersion, 9) << c.what;
    EXPECT_EQ(Text(script.Load("kept.lua")), "K") << c.what;
  }
  LuaScript other(Bytes("another key 123"));
  EXPECT_THROW(other.LoadFrom(std::span<const uint8_t>(Package({{"a.lua", "A"}}, 1).GetEncryptByte())),
               ScriptPackageError);
}

TEST_F(LuaScriptTest, LoadFromAPathLogsAndKeepsTheContent) {
  LuaScript script = Package({{"kept.lua", "K"}}, 1);
  script.LoadFrom(dir / "missing");
  WriteFileBytes(dir / "junk", Bytes("definitely not a package"));
  script.LoadFrom(dir / "junk");
  auto errors = log.Errors();
  // Asserting the count first keeps the indexing below in range; the third message is counted but
  // its text is not compared.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "脚本文件不存在 " + (dir / "missing").string());
  EXPECT_EQ(errors[1], "加载脚本错误");
  EXPECT_EQ(Text(script.Load("kept.lua")), "K");
  EXPECT_THROW(LuaScript::CreataFrom(dir / "junk"), ScriptPackageError);
}

TEST_F(LuaScriptTest, DamagedBlockFailsOnlyThatRead) {
  LuaScript script = Package({{"a.lua", "content that compresses content that compresses"}, {"b.lua", "B"}}, 1);
  LuaFileInfo broken = script.fileDict().at("a.lua");
  broken.uncompressLength += 1;  // the block decodes to one byte less than recorded
  // Put replaces the entry of the same name and accepts the wrong length; the mismatch comes out
  // when the block is read.
  script.Put(broken);
  EXPECT_THROW(script.Load("a.lua"), ScriptPackageError);
  EXPECT_EQ(Text(script.Load("b.lua")), "B");
}

}  // namespace
}  // namespace tessera
