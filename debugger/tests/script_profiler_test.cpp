// The player's --profile output from a real run: folded stacks of the frame
// phases with the scripts' samples under them, and the table of functions.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "player/tests/run_player.h"

namespace fs = std::filesystem;

namespace {

using tessera::player::testing::RunPlayer;

TEST(ScriptProfilerTest, FoldedStacksNameTheFramePhasesAndTheScriptsFunctions) {
  const fs::path root = fs::temp_directory_path() / ("tessera-profile-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "scripts");
  std::ofstream(root / "scripts" / "main.lua") << R"(
    local function churn(n)
      local s = 0
      for i = 1, n do s = s + (i % 7) * 0.5 end
      return s
    end
    return {
      update = function(dt) churn(200000) end,
      lateupdate = function(dt) end,
    })";
  const fs::path folded = root / "run.folded";
  auto result = RunPlayer("--data " + (root / "data").string() + " --scripts " + (root / "scripts").string() +
                          " --frames 30 --fps 60 --no-wait --profile " + folded.string());
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_TRUE(result.Has("profile:   self ms   total ms  function")) << result.output;
  std::ifstream in(folded);
  std::string line, text;
  const std::regex wellFormed(R"(frame;[^ ]+( [^ ]+)* [0-9]+)");
  while (std::getline(in, line)) {
    EXPECT_TRUE(std::regex_match(line, wellFormed)) << line;
    text += line + "\n";
  }
  for (const char* phase : {"frame;script update ", "frame;script late update ", "frame;HUD ", "frame;engine "}) {
    EXPECT_NE(text.find(phase), std::string::npos) << phase << "\n" << text;
  }
#if defined(TESSERA_PUC_LUA)
  // The count hook samples every ten thousand instructions, whatever the machine's speed.
  EXPECT_NE(text.find("frame;script update;main.lua:"), std::string::npos) << text;
  EXPECT_NE(text.find(":churn"), std::string::npos) << text;
#endif
  fs::remove_all(root);
}

}  // namespace
