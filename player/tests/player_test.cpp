// Runs the real tessera-player binary as a user would.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct RunResult {
  int status;
  std::string output;  // stdout and stderr
};

RunResult RunPlayer(const std::string& args) {
  std::string command = std::string(TESSERA_PLAYER) + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  std::array<char, 4096> buffer{};
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
  int raw = pclose(pipe);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, output};
}

class PlayerTest : public ::testing::Test {
 protected:
  PlayerTest()
      : root(fs::temp_directory_path() / ("tessera-player-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(root);
    fs::create_directories(root / "scripts");
  }
  ~PlayerTest() override { fs::remove_all(root); }
  std::string Args(const std::string& scripts) const {
    return "--data " + (root / "data").string() + " --scripts " + scripts;
  }
  fs::path root;
};

TEST_F(PlayerTest, RunsTheSampleScriptsForTheGivenFrames) {
  auto result = RunPlayer(Args(std::string(TESSERA_SOURCE_DIR) + "/samples/scripts") + " --frames 90 --fps 0");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("sample: start"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("sample: settings    Tessera sample    60    2"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("sample: encoded    {\"ready\":true}"), std::string::npos) << result.output;
  EXPECT_TRUE(fs::exists(root / "data" / "Log"));
}

TEST_F(PlayerTest, RunsFromAScriptPackageBuiltByTheTool) {
  fs::create_directories(root / "data");
  std::string pack = std::string(TESSERA_PACK) + " script build " + TESSERA_SOURCE_DIR + "/samples/scripts -o " +
                     (root / "data" / "script").string() + " --version 1";
  ASSERT_EQ(std::system(pack.c_str()), 0);
  auto result = RunPlayer("--data " + (root / "data").string() + " --no-launcher --frames 3 --fps 0");
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("InitScriptMode luaPackage=True"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("sample: start"), std::string::npos) << result.output;
}

TEST_F(PlayerTest, StopsWhenTheGameQuits) {
  std::ofstream(root / "scripts" / "main.lua")
      << "local n = 0\nreturn { update = function() n = n + 1; print('frame', n); "
         "if n == 3 then engine.Application.Quit() end end }";
  auto result = RunPlayer(Args((root / "scripts").string()) + " --frames 100000 --fps 0");  // bounded in case Quit is broken
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("frame    3"), std::string::npos);
  EXPECT_EQ(result.output.find("frame    4"), std::string::npos) << result.output;
}

TEST_F(PlayerTest, FailsWithTheReasonWhenTheHostCannotStart) {
  auto missing = RunPlayer(Args((root / "scripts").string()) + " --frames 5");
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.output.find("cannot open main: No such file or directory"), std::string::npos) << missing.output;

  std::ofstream(root / "scripts" / "main.lua") << "return 42";
  auto number = RunPlayer(Args((root / "scripts").string()) + " --frames 5");
  EXPECT_NE(number.status, 0);
  EXPECT_NE(number.output.find("main must return a table"), std::string::npos) << number.output;
}

TEST_F(PlayerTest, HelpExplainsEveryOption) {
  auto result = RunPlayer("--help");
  EXPECT_EQ(result.status, 0);
  for (const char* option : {"--package", "--data", "--scripts", "--no-launcher", "--frames", "--fps"}) {
    EXPECT_NE(result.output.find(option), std::string::npos) << option;
  }
  EXPECT_NE(RunPlayer("--frames -3").status, 0);
}

}  // namespace
