// docs/first-game.md as a reader follows it: its sh blocks, run one after
// another in an empty folder with the built tools on the PATH.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "io/tests/io_test_support.h"
#include "testing/run_command.h"

namespace tessera::pack {
namespace {

namespace fs = std::filesystem;

// The sh blocks of a Markdown file; with `marker`, only the one after that line.
std::string ShellBlocks(const fs::path& markdown, const std::string& marker = "") {
  std::ifstream file(markdown);
  bool armed = marker.empty();
  // A failing step must not leave the guide's server running behind it.
  std::string script = "set -euo pipefail\ntrap 'kill $(jobs -p) 2>/dev/null || true' EXIT\n";
  bool inBlock = false;
  for (std::string line; std::getline(file, line);) {
    if (!marker.empty() && line == marker) armed = true;
    if (!inBlock && armed && line == "```sh") {
      inBlock = true;
    } else if (inBlock && line == "```") {
      inBlock = false;
      if (!marker.empty()) break;
    } else if (inBlock) {
      script += line + "\n";
    }
  }
  return script;
}

// Runs `script` in an empty folder with the built tools on the PATH. Port 0:
// the server picks a free port and the script reads it from its first line.
tessera::testing::CommandResult RunInEmptyFolder(const tessera::testing::ScratchFolder& dir, const std::string& script) {
  std::ofstream(dir / "steps.sh") << script;
  const auto folderOf = [](const char* binary) { return fs::path(binary).parent_path().string(); };
  return tessera::testing::RunCommand("cd " + dir.path().string() + " && PORT=0 PATH=" + folderOf(TESSERA_PACK) +
                                      ":" + folderOf(TESSERA_PLAYER) + ":" + folderOf(TESSERA_SERVE) +
                                      ":$PATH bash steps.sh");
}

TEST(FirstGameGuide, RunsAsWritten) {
  tessera::testing::ScratchFolder dir;
  const std::string script = ShellBlocks(fs::path(TESSERA_SOURCE_DIR) / "docs/first-game.md");
  ASSERT_NE(script.find("tessera-pack new"), std::string::npos);
  const auto run = RunInEmptyFolder(dir, script);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(run.Has("game: start\n")) << run.output;  // development mode
  EXPECT_TRUE(run.Has("wrote map 1 to assets")) << run.output;
  EXPECT_TRUE(run.Has("game: map 1 is 16 x 8 cells")) << run.output;
  EXPECT_TRUE(run.Has("game: clicked")) << run.output;
  EXPECT_TRUE(run.Has("game: the hero arrived at cell (13,3)")) << run.output;
  EXPECT_TRUE(run.Has("script patch patch_1_2")) << run.output;
  EXPECT_TRUE(run.Has("BuiltInDialogue answer: [更新]")) << run.output;
  EXPECT_TRUE(run.Has("game: start, version 2")) << run.output;
  EXPECT_FALSE(run.Has("warning")) << run.output;
}

TEST(ReadmePipeline, RunsAsWritten) {
  tessera::testing::ScratchFolder dir;
  const std::string script = ShellBlocks(fs::path(TESSERA_SOURCE_DIR) / "README.md", "<!-- the pipeline -->");
  ASSERT_NE(script.find("cdn publish"), std::string::npos);
  const auto run = RunInEmptyFolder(dir, script);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(run.Has("script patch patch_1_2")) << run.output;
  EXPECT_TRUE(run.Has("game: start, version 2")) << run.output;
  EXPECT_FALSE(run.Has("warning")) << run.output;
}

}  // namespace
}  // namespace tessera::pack
