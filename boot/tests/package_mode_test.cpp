// The host reading its scripts from the encrypted package in the data folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "boot/lua_host/lua_main.h"
#include "script_package/lua_script.h"
#include "engine/engine.h"
#include "engine/log/engine_log.h"
#include "io/zip_archive.h"
#include "testing/log_capture.h"

using namespace tessera;
using engine::LogKind;
namespace fs = std::filesystem;

namespace {

class PackageModeTest : public ::testing::Test {
 protected:
  PackageModeTest()
      : root(fs::temp_directory_path() / ("tessera-pkg-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(root);
    fs::create_directories(root / "src");
    fs::create_directories(root / "data" / "data");
  }
  ~PackageModeTest() override {
    eng.reset();
    fs::remove_all(root);
  }
  void Source(const std::string& name, const std::string& text) {
    fs::create_directories((root / "src" / name).parent_path());
    std::ofstream(root / "src" / name, std::ios::binary) << text;
  }
  void Package() {
    LuaScript script;
    script.LoadFromDir(root / "src");
    script.SaveToFile(root / "data" / "script", 1);
  }
  // A data-table archive: 4 tag bytes, then a zip holding one entry named like the file.
  void DataTable(const std::string& name, const std::string& text) {
    ZipWriter writer = ZipWriter::CreateMemory();
    writer.AddBytes(name, std::vector<uint8_t>(text.begin(), text.end()), 9, 946684800);
    std::vector<uint8_t> file{'T', 'B', 'L', '1'};
    auto zip = writer.FinishToMemory();
    file.insert(file.end(), zip.begin(), zip.end());
    std::ofstream(root / "data" / "data" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  LuaMain* StartHost() {
    eng = std::make_unique<engine::Engine>(engine::EngineConfig{.dataFolder = (root / "data").string()});
    LuaMain::SetScriptFolder("");
    return engine::SceneObject::Create("GameRoot")->AddComponent<LuaMain>();
  }
  bool Printed(const std::string& line) const {
    const auto lines = log.Of(LogKind::Log);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  tessera::testing::LogCapture log;
  fs::path root;
  std::unique_ptr<engine::Engine> eng;
};

TEST_F(PackageModeTest, ServesDataTablesFirstThenPackageEntriesAndProtocolsByExactName) {
  // The last print searches the error text as plain text (fourth argument true), so its dots are
  // not pattern characters.
  Source("main.lua", R"(
    local view = require "ui.login.view"
    local items = require "config.items"
    print("view from", view.from, "items from", items.from)
    print("proto bytes", #Utils.LoadProto("proto/game.pb"))
    local ok, err = pcall(require, "no.such.module")
    print(err:find(" scriptZip: no/such/module.lua", 1, true) ~= nil)
    return {})");
  Source("ui/login/view.lua", "return {from = 'package'}");
  Source("config/items.lua", "return {from = 'package'}");
  // The explicit length matters: the third byte is zero, and without it the string would end after
  // two bytes.
  Source("proto/game.pb", std::string("\x0a\x03\x00\x01\x02", 5));
  Package();
  // This table shares the last part of ui.login.view, so the printed origin shows which source
  // won.
  DataTable("view", "return {from = 'data table'}");
  LuaMain* host = StartHost();
  ASSERT_EQ(host->startError(), "");
  EXPECT_TRUE(Printed("InitScriptMode luaPackage=True"));
  EXPECT_TRUE(Printed("view from    data table    items from    package"));
  EXPECT_TRUE(Printed("proto bytes    5"));
  EXPECT_TRUE(Printed("true"));
}

TEST_F(PackageModeTest, WithoutAPackageMainIsNotFound) {
  LuaMain* host = StartHost();
  EXPECT_EQ(host->startError(), "cannot open main: No such file or directory scriptZip: main.lua");
}

TEST_F(PackageModeTest, ADamagedPackageIsAnErrorNotACrash) {
  Source("main.lua", "return {}");
  Package();
  // Opening for both reading and writing keeps the rest of the file; bytes 8 to 15 are then
  // replaced in place.
  std::fstream file(root / "data" / "script", std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(8);
  file.write("garbage!", 8);
  // Closing flushes the damage to disk before the host reads the file.
  file.close();
  LuaMain* host = StartHost();
  EXPECT_NE(host->startError().find("cannot open main"), std::string::npos) << host->startError();
}

}  // namespace
