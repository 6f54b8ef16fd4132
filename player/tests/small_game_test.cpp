// A small game written only against development mode (small_game/ over a
// new project from tessera-pack new: a label and a button made from code, a
// text from the source assets, a map built from the project's pictures),
// played at a real window on a real X server. Each run waits for the game
// to say where its button is, clicks it there, and ends when the game quits.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/run_command.h"
#include "testing/running_command.h"
#include "testing/scratch_folder.h"
#include "testing/window_click.h"

namespace {

namespace fs = std::filesystem;
using tessera::testing::RunCommand;

constexpr int kWidth = 800, kHeight = 450;

struct Run {
  std::vector<std::string> transcript;  // the game's "game: " lines
  std::string output;
};

// One run, the game's button clicked once it says where.
Run Play(const std::string& args) {
  tessera::testing::RunningCommand player(
      "SDL_VIDEODRIVER=x11 " + std::string(TESSERA_PLAYER) + " " + args + " --window --window-size " +
      std::to_string(kWidth) + "x" + std::to_string(kHeight) +
      " --fps 60 --no-wait --frames 100000");  // bounded in case the click goes astray
  auto where = player.WaitForLine("game: the WALK button is at (");
  int x = 0, y = 0;
  if (!where || std::sscanf(where->c_str(), "game: the WALK button is at (%d,%d)", &x, &y) != 2) {
    ADD_FAILURE() << "the game did not say where its button is\n" << player.output();
    return {{}, player.output()};
  }
  EXPECT_TRUE(tessera::testing::ClickInWindow("Tessera", x, kHeight - y));  // window rows count from the top
  EXPECT_EQ(player.Wait(), 0) << player.output();
  Run run{{}, player.output()};
  size_t at = 0;
  for (size_t end; (end = run.output.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = run.output.substr(at, end - at);
    if (line.rfind("game: ", 0) == 0) run.transcript.push_back(line);
  }
  return run;
}

TEST(SmallGame, PlaysTheSameInDevelopmentModeAndFromItsPackage) {
  if (!tessera::testing::OnPrivateXServer()) GTEST_SKIP() << "clicks only in the Xvfb run of this test";
  tessera::testing::ScratchFolder dir;
  const fs::path game = dir.path() / "game";
  const std::string pack = TESSERA_PACK;
  const std::string steps = "cd " + dir.path().string() + " && " + pack + " new game && cp -r " +
                            TESSERA_SOURCE_DIR + "/player/tests/small_game/. game/ && cd game && " + pack +
                            " map build --id 1 --picture art/map.png --walkable art/walkable.png -o assets && " +
                            pack + " package build --settings settings.json --scripts scripts --assets assets -o " +
                            (dir.path() / "package").string();
  const auto built = RunCommand(steps);
  ASSERT_EQ(built.status, 0) << built.output;

  // Development mode: the settings and the source assets beside the scripts.
  const auto development = Play("--data " + (dir.path() / "dev-data").string() + " --scripts " +
                                (game / "scripts").string());
  const std::vector<std::string> expected = {
      "game: start",
      "game: Config/Greeting.txt says: Hello from the source assets",
      "game: the label shows: Hello from the source assets",
      "game: map 1 of 16 x 8 cells; the hero stands at cell (1,4)",
      "game: the WALK button is at (400,105) on the screen",
      "game: WALK clicked: the hero walks to cell (12,4)",  // once: a click is one click
      "game: a click on WalkButton",
      "game: the hero arrived at cell (12,4)",
  };
  EXPECT_EQ(development.transcript, expected) << development.output;
  EXPECT_TRUE(development.output.find("development assets: ") != std::string::npos) << development.output;
  const auto packaged = Play("--package " + (dir.path() / "package").string() + " --data " +
                             (dir.path() / "package-data").string());
  EXPECT_EQ(packaged.transcript, development.transcript) << packaged.output;
  EXPECT_TRUE(packaged.output.find("InitScriptMode luaPackage=True") != std::string::npos) << packaged.output;
}

}  // namespace
