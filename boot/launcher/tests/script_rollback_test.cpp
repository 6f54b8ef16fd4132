// A published script version that cannot start is given two starts, then
// the client goes back to the scripts that last started and stays there
// until the CDN announces a newer version.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "boot/launcher/built_in_dialogue_view_controller.h"
#include "boot/launcher/tests/launch_fixture.h"
#include "boot/launcher/tests/launch_runner.h"
#include "boot/lua_host/lua_main.h"
#include "update/script_trial.h"

namespace fs = std::filesystem;

namespace tessera::testing {
namespace {

// Each runner is one launch of the client. All launches of a test share the world's data folder,
// which is how the count of failed starts and the installed scripts carry over from one to the
// next.
class ScriptRollback : public ::testing::Test {
 protected:
  std::unique_ptr<LaunchRunner> Start() {
    auto runner = std::make_unique<LaunchRunner>(world.data.string(), world.package.string());
    // Dialogs opened by a failing launch answer themselves with their first button, as nobody is
    // there to press one.
    BuiltInDialogueViewController::SetAutoAnswer(BuiltInDialogueViewController::Answer::First);
    return runner;
  }
  // The host does not exist until the launcher hands over, so both conditions first check for it.
  static bool Started() { return LuaMain::Instance() && LuaMain::Instance()->initDone(); }
  static bool StartFailed() { return LuaMain::Instance() && LuaMain::Instance()->startFailed(); }
  // Counts over the server's whole log, across launches. A count that is still 1 after another
  // launch means that launch asked for nothing new.
  int Requests(const std::string& prefix) const {
    auto log = world.server->RequestLog();
    return int(std::count_if(log.begin(), log.end(), [&](const auto& r) { return r.path.rfind(prefix, 0) == 0; }));
  }
  static bool Reported(const LaunchRunner& run, const std::string& step) {
    auto steps = run.Steps();
    return std::find(steps.begin(), steps.end(), std::string(ScriptTrial::ROLLBACK_EVENT) + "/" + step) != steps.end();
  }
  // The chunk itself loads and returns its table; the error comes only when `start` is called. The
  // failure thus goes through LuaMain::Start, not through the host's creation.
  static GameSources Broken(int version) {
    GameSources game = SampleGame(version);
    game.scripts["main.lua"] = "return { start = function() error('cannot start version " +
                               std::to_string(version) + "') end }";
    return game;
  }
  LaunchWorld world;
};

TEST_F(ScriptRollback, AVersionThatFailsTwiceIsRolledBackUntilANewerOneIsPublished) {
  world.InstallPackage(SampleGame(1));
  world.PublishCdn(Broken(2), {SampleGame(1)});
  // Start 1 fails and keeps the previous scripts on file. Start 2 fails, reports "2->1" and uses
  // that file up.
  for (int start = 1; start <= 2; ++start) {
    auto run = Start();
    ASSERT_TRUE(run->RunUntil(StartFailed)) << start << ::testing::PrintToString(run->log.Messages());
    EXPECT_TRUE(run->Logged("cannot start version 2"));
    EXPECT_EQ(Reported(*run, "2->1"), start == 2) << start;
    EXPECT_EQ(fs::exists(world.data / ScriptTrial::PREVIOUS_FILE), start == 1) << "kept while on trial";
  }
  EXPECT_EQ(Requests("/cdn/game/android/script/patch_1_2"), 1) << "installed once";
  {
    auto run = Start();
    ASSERT_TRUE(run->RunUntil(Started)) << ::testing::PrintToString(run->log.Messages());
    run->Frames(1);
    EXPECT_TRUE(run->Logged("game: start    1")) << "the scripts that last started";
    EXPECT_TRUE(run->Logged("Script version 2 was rolled back"));
    EXPECT_EQ(Requests("/cdn/game/android/script/patch_1_2"), 1) << "the rejected version is not fetched again";
    EXPECT_EQ(Requests("/cdn/game/android/script/script_2"), 0) << "nor repaired into place";
  }
  // Version 3 is newer than the rejected 2, so it is accepted. Its patch starts from 1, the
  // version the client went back to.
  world.PublishCdn(SampleGame(3), {SampleGame(1)});
  auto run = Start();
  ASSERT_TRUE(run->RunUntil(Started)) << ::testing::PrintToString(run->log.Messages());
  run->Frames(1);
  EXPECT_TRUE(run->Logged("game: start    3")) << "a newer version is installed";
  EXPECT_TRUE(run->Logged("Script version 3 started: its trial is over"));
  EXPECT_FALSE(fs::exists(world.data / ScriptTrial::PREVIOUS_FILE));
}

// A start killed before the host could tell counts as failed: the next
// launch rolls back before it updates.
TEST_F(ScriptRollback, AStartThatNeverReturnedCountsAsFailed) {
  world.InstallPackage(SampleGame(1));
  world.PublishCdn(Broken(2), {SampleGame(1)});
  {
    // The block ends the first launch before the next begins, leaving one failed start on record.
    auto run = Start();
    ASSERT_TRUE(run->RunUntil(StartFailed)) << ::testing::PrintToString(run->log.Messages());
  }
  // Brings the count to two with no rollback done, because the rollback normally follows a failure
  // the host has seen.
  ScriptTrial(world.data).StartAttempted();  // the host of the second start counted it, then the process died
  auto run = Start();
  ASSERT_TRUE(run->RunUntil(Started)) << ::testing::PrintToString(run->log.Messages());
  run->Frames(1);
  // No start failed in this run, so the report comes from the rollback made at launch.
  EXPECT_TRUE(Reported(*run, "2->1"));
  EXPECT_TRUE(run->Logged("game: start    1"));
}

}  // namespace
}  // namespace tessera::testing
