// Chunks and `require` served by a script reader.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

#include "lua/folder_script_reader.h"
#include "lua/tests/lua_test_fixture.h"

namespace tessera::lua::testing {
namespace {

namespace fs = std::filesystem;

// Scripts kept in memory, described the way the script package describes them.
class MemoryReader : public ScriptReader {
 public:
  std::optional<std::string> Read(std::string_view name) override {
    // Logged before the lookup, so misses show up in `asked` as well.
    asked.emplace_back(name);
    auto it = files.find(std::string(name));
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  std::string Describe(std::string_view name) override { return " scriptZip: " + std::string(name) + ".lua"; }

  std::map<std::string, std::string> files;
  std::vector<std::string> asked;
};

class ScriptReaderTest : public LuaTest {
 protected:
  void SetUp() override {
    // Shared with the state, so scripts a test adds to `files` afterwards are still found.
    reader = std::make_shared<MemoryReader>();
    state.SetScriptReader(reader);
  }
  std::shared_ptr<MemoryReader> reader;
};

TEST_F(ScriptReaderTest, RequireAsksTheReaderWithSlashesOnceAndRunChunkKeepsResults) {
  reader->files["main"] = "local view = require 'ui.login.view' return { name = view.name, again = require('ui.login.view') == view }, 2";
  // `...` is the module name as require got it, with dots, while the reader is asked for the
  // slashed path.
  reader->files["ui/login/view"] = "return { name = 'view:' .. ... }";
  EXPECT_EQ(state.RunChunk("main"), 2);
  EXPECT_EQ(lua_tonumber(state.L(), -1), 2);
  // The chunk left its table below the 2, so the table is at -2; pushing `name` moves it to -3 for
  // the next lookup.
  lua_getfield(state.L(), -2, "name");
  EXPECT_STREQ(lua_tostring(state.L(), -1), "view:ui.login.view");
  lua_getfield(state.L(), -3, "again");
  EXPECT_TRUE(lua_toboolean(state.L(), -1));
  lua_settop(state.L(), 0);
  // Two entries for three loads: the second require is answered from package.loaded without asking
  // the reader.
  EXPECT_EQ(reader->asked, (std::vector<std::string>{"main", "ui/login/view"}));
}

TEST_F(ScriptReaderTest, MissingChunksAndModulesCarryTheReadersDescription) {
  try {
    state.RunChunk("main");
    FAIL() << "no error";
  } catch (const LuaError& e) {
    EXPECT_STREQ(e.what(), "cannot open main: No such file or directory scriptZip: main.lua");
  }
  const std::string message = ErrorOf("require 'net.proto'");
  EXPECT_NE(message.find("module 'net.proto' not found:"), std::string::npos) << message;
  EXPECT_NE(message.find(" scriptZip: net/proto.lua"), std::string::npos) << message;
  // Lua's stock file searchers list the paths they tried as "no file ...".
  EXPECT_EQ(message.find("no file"), std::string::npos) << "the file system is not searched: " << message;
}

TEST_F(ScriptReaderTest, BrokenChunksFailWithTheirSyntaxError) {
  reader->files["main"] = "return {";
  reader->files["broken"] = "local = 1";
  EXPECT_THROW(state.RunChunk("main"), LuaError);
  const std::string message = ErrorOf("require 'broken'");
  EXPECT_NE(message.find("error loading module 'broken' from script reader"), std::string::npos) << message;
  EXPECT_NE(message.find("broken.lua:1:"), std::string::npos) << message;
}

TEST(FolderScriptReaderTest, ReadsLooseFilesAndStaysInsideItsFolder) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const fs::path root = fs::temp_directory_path() / ("tessera_lua_reader_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "a");
  std::ofstream(root / "a" / "b.lua") << "return 'ab'";
  // Really exists one level above the reader's folder, so a refused "../secret" cannot be put down
  // to a missing file.
  std::ofstream(root / "secret.lua") << "return 'outside'";

  FolderScriptReader reader(root / "a");
  EXPECT_EQ(reader.Read("b"), "return 'ab'");
  EXPECT_EQ(reader.Describe("x/y"), " folder: " + (root / "a" / "x/y.lua").string());
  // Parent step, absolute path, empty segment, dot segment, backslash, empty name, and last a
  // plain name with no file behind it.
  for (const char* name : {"../secret", "/etc/passwd", "c//b", "./b", "b\\..", "", "missing"}) {
    EXPECT_FALSE(reader.Read(name)) << name;
  }

  LuaState state;
  // Rooted one level higher than the reader above, so module a.b becomes a/b.lua under root.
  state.SetScriptReader(std::make_shared<FolderScriptReader>(root));
  EXPECT_EQ(state.DoString("return require('a.b')"), 1);
  EXPECT_STREQ(lua_tostring(state.L(), -1), "ab");
  fs::remove_all(root);
}

}  // namespace
}  // namespace tessera::lua::testing
