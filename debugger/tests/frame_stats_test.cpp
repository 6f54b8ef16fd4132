// The player's --stats lines, once a second of game time, from a real run.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "player/tests/run_player.h"

namespace fs = std::filesystem;

namespace {

using tessera::player::testing::RunPlayer;

// 150 frames at 60 a second are 2.5 s of game time, so lines are due after 1 s and 2 s and the
// last half second adds none. Of the three crates one is destroyed, but `kept` still holds its
// handle, hence "2 (1 destroyed)".
TEST(FrameStatsTest, StatsAreLoggedOnceASecondOfGameTimeWithTheHandlesScriptsHold) {
  const fs::path root = fs::temp_directory_path() / ("tessera-stats-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "scripts");
  std::ofstream(root / "scripts" / "main.lua") << R"(
    local kept = {}
    return {
      start = function()
        for i = 1, 3 do kept[i] = engine.SceneObject.New("Crate" .. i) end
        engine.Object.Destroy(kept[1])
      end,
      update = function(dt) local garbage = {dt, tostring(dt)} end,
    })";
  // 150 frames of 1/60 s: two whole seconds.
  auto result = RunPlayer("--data " + (root / "data").string() + " --scripts " + (root / "scripts").string() +
                          " --frames 150 --fps 60 --no-wait --stats");
  EXPECT_EQ(result.status, 0) << result.output;
  // Frame and script times and the memory vary between runs, so they are matched by their form
  // alone, while the collector time, the bundles and the handle counts are fixed text.
  const std::regex line(
      R"(stats: frame [0-9.]+ ms \(slowest [0-9.]+ ms\), script [0-9.]+ ms, collector 0\.00 ms, lua [0-9]+ KB, )"
      R"(bundles 0, handles SceneObject 2 \(1 destroyed\)\n)");
  const auto lines = std::distance(std::sregex_iterator(result.output.begin(), result.output.end(), line),
                                   std::sregex_iterator());
  EXPECT_EQ(lines, 2) << result.output;
  fs::remove_all(root);
}

}  // namespace
