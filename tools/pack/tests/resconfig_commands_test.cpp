/*
 * Runs the pack tool's resconfig commands in-process and checks their exit codes and printed text.
 * The fixture gives each test a temporary folder, writes configuration files into it and calls
 * PackMain with captured output streams. Each Run discards the text of the one before, so a test
 * has to check its output before running the next command.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "io/file_io.h"
#include "tools/pack/pack_main.h"
#include "update/res_config.h"

namespace tessera::pack {
namespace {

namespace fs = std::filesystem;

class ResConfigCommandsTest : public ::testing::Test {
 protected:
  int Run(std::vector<std::string> args) {
    std::vector<const char*> argv{"tessera-pack"};
    // These pointers refer to the strings in args, which must stay unchanged until PackMain
    // returns.
    for (const auto& a : args) argv.push_back(a.c_str());
    out.str("");
    err.str("");
    return PackMain(int(argv.size()), argv.data(), Console{out, err, false});
  }
  std::string Write(const std::string& name, int version, std::vector<ResInfo> entries) {
    ResConfig c;
    c.Version = version;
    for (auto& e : entries) c.Manifest.Add(std::move(e));
    fs::path path = dir / name;
    c.SaveFile(path, true);
    return path.string();
  }
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }

  // The process id keeps test processes running at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("tessera_resconfig_cmd_" + std::to_string(::getpid()));
  std::ostringstream out, err;
};

TEST_F(ResConfigCommandsTest, ShowAndDiff) {
  // ui/a goes from CRC 1 to 5 with size 10, so diff reports one file and 10 bytes to fetch;
  // ui/gone is only in the old file, so it is listed for deletion.
  auto oldFile = Write("old.jz", 3, {{.bundleName = "ui/a", .CRC = 1}, {.bundleName = "ui/gone", .CRC = 2}});
  auto newFile = Write("new.jz", 4, {{.bundleName = "ui/a", .CRC = 5, .size = 10}});
  ASSERT_EQ(Run({"resconfig", "show", newFile}), 0) << err.str();
  EXPECT_NE(out.str().find("Version: 4\n"), std::string::npos);
  EXPECT_NE(out.str().find("\nui/a\n  CRC 5  size 10"), std::string::npos);
  ASSERT_EQ(Run({"resconfig", "diff", oldFile, newFile}), 0) << err.str();
  EXPECT_NE(out.str().find("fetch 1 files, 10 bytes"), std::string::npos);
  EXPECT_NE(out.str().find("changed res/ui/a_5"), std::string::npos);
  EXPECT_NE(out.str().find("delete 1 entries\n  ui/gone"), std::string::npos);

  WriteFileBytes(dir / "junk", std::vector<uint8_t>{1, 2, 3});
  EXPECT_EQ(Run({"resconfig", "show", (dir / "junk").string()}), 1);
  EXPECT_NE(err.str().find("tessera-pack: error: "), std::string::npos);
  EXPECT_NE(err.str().find("not a resource configuration"), std::string::npos);
  EXPECT_EQ(Run({"resconfig", "diff", (dir / "junk").string(), newFile}), 1);
  EXPECT_NE(err.str().find("OLD: "), std::string::npos);
}

}  // namespace
}  // namespace tessera::pack
