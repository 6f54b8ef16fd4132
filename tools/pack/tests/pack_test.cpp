// tessera-pack run through its entry point with captured output.

#include <gtest/gtest.h>

#include <sstream>

#include "script_package/lua_script.h"
#include "script_package/lua_zip.h"
#include "io/file_io.h"
#include "io/tests/io_test_support.h"
#include "tools/pack/data_commands.h"
#include "tools/pack/pack_main.h"
#include "tools/pack/tests/pack_runner.h"

namespace tessera::pack {
namespace {

namespace fs = std::filesystem;
using tessera::testing::Bytes;

// Runs tessera-pack commands in process against a scratch folder and checks the exit code, the
// captured output and the files left on disk. Arguments go through the shared runner, and paths
// are built under the scratch folder, so expected messages can be written out in full. Steps
// within a test build on one another: a package has to be built before it can be listed, patched
// or merged. Refusals are checked twice over, by their message and by the absence of any output.
class PackTest : public ::testing::Test {
 protected:
  using Result = testing::PackRun;
  Result Pack(std::vector<std::string> args) { return testing::RunPack(std::move(args)); }
  std::string P(const std::string& name) const { return (dir / name).string(); }
  // Only `ui/login.lua` depends on the argument. `main.lua` is the same in every folder made here,
  // so a patch between two of them has an unchanged file to leave out.
  void Scripts(const std::string& folder, const std::string& loginText) {
    WriteFileBytes(dir / folder / "main.lua", Bytes("return {}"));
    WriteFileBytes(dir / folder / "ui/login.lua", Bytes(loginText));
  }

  tessera::testing::ScratchFolder dir;
  tessera::testing::LogRecorder log;
};

TEST_F(PackTest, BuildListPatchAndMergeRoundTrip) {
  Scripts("v1", "login v1");
  Scripts("v2", "login v2, longer");
  // This file exists only in v2, which gives the patch an added file beside the changed
  // `ui/login.lua`, and makes v2 three files against v1's two.
  WriteFileBytes(dir / "v2/proto/msg.pb", Bytes("\x08\x01"));
  ASSERT_EQ(Pack({"script", "build", P("v1"), "-o", P("out/v1.pkg"), "--version", "1"}).code, 0);
  auto built = Pack({"script", "build", P("v2"), "-o", P("out/v2.pkg"), "--version", "2"});
  ASSERT_EQ(built.code, 0) << built.err;
  EXPECT_EQ(built.out, "wrote " + P("out/v2.pkg") + ": version 2, 3 files\n");

  auto listed = Pack({"script", "list", P("out/v2.pkg")});
  ASSERT_EQ(listed.code, 0) << listed.err;
  EXPECT_NE(listed.out.find("version 2, 3 files\n"), std::string::npos) << listed.out;
  // The blanks on both sides tie the match to the padded size column, so a 16 elsewhere in the
  // listing cannot satisfy it.
  EXPECT_NE(listed.out.find("       16  "), std::string::npos) << listed.out;  // "login v2, longer"
  EXPECT_NE(listed.out.find("ui/login.lua"), std::string::npos);

  auto patched = Pack({"script", "patch", P("out/v1.pkg"), P("out/v2.pkg"), "-o", P("out/1to2.patch")});
  ASSERT_EQ(patched.code, 0) << patched.err;
  // The count of 2 is `ui/login.lua` (changed) plus `proto/msg.pb` (added); `main.lua` is equal in
  // both packages and is not counted.
  EXPECT_EQ(patched.out, "wrote " + P("out/1to2.patch") + ": version 1 -> 2, 2 added or changed, 0 deleted\n");
  ASSERT_EQ(Pack({"script", "merge", P("out/v1.pkg"), P("out/1to2.patch"), "-o", P("out/merged.pkg")}).code, 0);
  // Comparing whole files means a merged package must match a directly built one in version, file
  // order and encoding, not just in content.
  EXPECT_EQ(ReadFileBytes(dir / "out/merged.pkg"), ReadFileBytes(dir / "out/v2.pkg"));

  // Building again gives the same bytes.
  ASSERT_EQ(Pack({"script", "build", P("v2"), "-o", P("out/again.pkg"), "--version", "2"}).code, 0);
  // This breaks as soon as anything that varies between runs, such as a time or a random value,
  // gets into the package.
  EXPECT_EQ(ReadFileBytes(dir / "out/again.pkg"), ReadFileBytes(dir / "out/v2.pkg"));
}

TEST_F(PackTest, ErrorsAreClear) {
  Scripts("v1", "x");
  ASSERT_EQ(Pack({"script", "build", P("v1"), "-o", P("v1.pkg"), "--version", "3"}).code, 0);
  // Merging a package with itself is the boundary case: both sides have version 3, and an equal
  // version is refused just like a lower one.
  auto same = Pack({"script", "merge", P("v1.pkg"), P("v1.pkg"), "-o", P("never.pkg")});
  EXPECT_EQ(same.code, 1);
  EXPECT_EQ(same.err, "tessera-pack: error: cannot merge: " + P("v1.pkg") + " has version 3, " + P("v1.pkg") +
                          " has version 3 (a patch must bring a higher version)\n");
  EXPECT_FALSE(fs::exists(dir / "never.pkg"));

  // This key has the required 15 characters, so it passes the length check and fails only at
  // decryption. The key `short` below has 5 and is stopped at the option itself.
  auto wrongKey = Pack({"script", "list", P("v1.pkg"), "--key", "ABCDEFGHIJKLMNO"});
  EXPECT_EQ(wrongKey.code, 1);
  EXPECT_NE(wrongKey.err.find("does not decrypt (wrong key or damaged file)"), std::string::npos) << wrongKey.err;
  EXPECT_EQ(Pack({"script", "list", P("v1.pkg"), "--key", "short"}).err,
            "tessera-pack: error: --key: luaKey must be 15 characters, not 5\n");

  // A key of its own: packages written with it need it to be read.
  ASSERT_EQ(Pack({"script", "build", P("v1"), "-o", P("own.pkg"), "--version", "1", "--key", "ABCDEFGHIJKLMNO"}).code, 0);
  EXPECT_EQ(Pack({"script", "list", P("own.pkg"), "--key", "ABCDEFGHIJKLMNO"}).code, 0);
  // Without `--key` the default key is used, and it must not open a package written with another
  // one.
  EXPECT_EQ(Pack({"script", "list", P("own.pkg")}).code, 1);

  // The exact non-zero code is left open here; what matters is that the message names the folder.
  auto missing = Pack({"script", "build", P("nowhere"), "-o", P("x.pkg"), "--version", "1"});
  EXPECT_NE(missing.code, 0);
  EXPECT_NE(missing.err.find("nowhere"), std::string::npos) << missing.err;
  EXPECT_NE(Pack({"script", "build", P("v1"), "-o", P("x.pkg")}).code, 0);  // --version is required
  EXPECT_NE(Pack({}).code, 0);
}

// A static configuration clients could not use is refused before anything
// is published, saying what is wrong with it.
TEST_F(PackTest, PublishRefusesAStaticConfigurationClientsCannotUse) {
  WriteFileBytes(dir / "res/ui/a", Bytes("abc"));
  // `text` becomes the content of the configuration file, and `problem` is what must follow its
  // path in the error. The rows go from text that is not JSON, through cut-off JSON, a non-object
  // and a wrongly typed `masterCdnUrl`, to an object without that key.
  struct Case {
    const char* text;
    const char* problem;
  } cases[] = {
      {"<html>portal</html>", "not a static configuration: "},
      {"{\"masterCdnUrl\": ", "not a static configuration: "},
      {"[]", "not a static configuration: "},
      {"{\"masterCdnUrl\": 7}", "not a static configuration: "},
      {"{\"slaveCdnUrl\": \"http://b\"}", "masterCdnUrl is missing or empty"},
  };
  for (const Case& c : cases) {
    WriteFileBytes(dir / "static.txt", Bytes(c.text));
    auto run = Pack({"cdn", "publish", P("cdn"), "--version", "1", "--res", P("res"), "--static-config", P("static.txt")});
    EXPECT_EQ(run.code, 1) << c.text;
    EXPECT_NE(run.err.find("--static-config " + P("static.txt") + ": " + c.problem), std::string::npos) << run.err;
    // Not even the target folder may be created. The cases share one target, so a leftover from
    // one would also fail those after it.
    EXPECT_FALSE(fs::exists(dir / "cdn")) << c.text;
  }
  WriteFileBytes(dir / "static.txt", Bytes(R"({"masterCdnUrl": "http://127.0.0.1:1/cdn"})"));
  // The arguments are the same as in the refused runs and only the file's content differs, so the
  // refusals above were due to the configuration alone.
  auto good = Pack({"cdn", "publish", P("cdn"), "--version", "1", "--res", P("res"), "--static-config", P("static.txt")});
  ASSERT_EQ(good.code, 0) << good.err;
  EXPECT_EQ(ReadFileBytes(dir / "cdn/servers/staticconfig.txt"), ReadFileBytes(dir / "static.txt"));
}

TEST_F(PackTest, EveryCommandHasHelp) {
  // Covers the program, a command group and single commands. A new command is checked only once it
  // has a row here.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"--help"}, {"script", "--help"}, {"script", "build", "--help"}, {"script", "patch", "--help"},
           {"script", "merge", "--help"}, {"script", "list", "--help"}, {"data", "build", "--help"}}) {
    auto result = Pack(args);
    EXPECT_EQ(result.code, 0) << args.back();
    EXPECT_NE(result.out.find("Usage"), std::string::npos) << result.out;
  }
}

TEST_F(PackTest, DataTablesAreReadByTheClientReader) {
  WriteFileBytes(dir / "tables/item.lua", Bytes("return { sword = 1 }"));
  auto built = Pack({"data", "build", P("tables/item.lua"), "-o", P("data/item")});
  ASSERT_EQ(built.code, 0) << built.err;
  auto file = ReadFileBytes(dir / "data/item");
  // Without `--tag` the file starts with the default four-byte tag.
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), DEFAULT_TABLE_TAG);
  auto table = LuaZip::ReadTable(file, "item");
  ASSERT_TRUE(table);
  EXPECT_EQ(*table, Bytes("return { sword = 1 }"));
  // Two separate calls must agree, so the table may depend on nothing but its name, content and
  // tag.
  EXPECT_EQ(MakeDataTable("item", Bytes("x"), "ABCD"), MakeDataTable("item", Bytes("x"), "ABCD"));

  // The source is still `item.lua`, yet the table is read back under the name `weapon`, so
  // `--name` has to take effect.
  auto renamed = Pack({"data", "build", P("tables/item.lua"), "-o", P("data/weapon"), "--name", "weapon", "--tag", "WXYZ"});
  ASSERT_EQ(renamed.code, 0) << renamed.err;
  EXPECT_TRUE(LuaZip::ReadTable(ReadFileBytes(dir / "data/weapon"), "weapon"));
  EXPECT_EQ(Pack({"data", "build", P("tables/item.lua"), "-o", P("data/bad"), "--tag", "TOOLONG"}).err,
            "tessera-pack: error: --tag must be exactly 4 bytes, not 7\n");
}

}  // namespace
}  // namespace tessera::pack
