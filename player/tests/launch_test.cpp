// tessera-player runs the launch from the launch scene against a local CDN,
// answering the launcher's dialogs by itself.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "boot/launcher/tests/launch_fixture.h"
#include "update/engine/manifest_signature.h"
#include "player/tests/run_player.h"

namespace fs = std::filesystem;

namespace tessera::testing {
namespace {

using player::testing::RunPlayer;
using player::testing::RunResult;

// Each test first sets up `world`, with an installed package and a published CDN, and then calls
// Launch(), which runs the real player to its end. The tests judge the run by its exit status, its
// printed text and the requests the local server logged.
class PlayerLaunch : public ::testing::Test {
 protected:
  // Frames back to back, each 1 ms of game time (the transfers' time-outs
  // count game time, so long frames would outrun the loopback server); the
  // game quits by itself a few frames after it started (the frame count
  // only bounds a broken run).
  RunResult Launch(const std::string& extra = "") {
    // At 1000 frames per second of game time, the limit of 2,000,000 frames is 2000 s of game
    // time. `extra` comes last, so a test can add options such as `--answer second`; without one
    // the first button of each dialog is pressed.
    return RunPlayer("--package " + world.package.string() + " --data " + world.data.string() +
                     " --fps 1000 --no-wait --frames 2000000 " + extra);
  }
  // GoogleTest makes a new fixture object for each test, so the world is built before the test
  // body and destroyed after it.
  LaunchWorld world;
};

// Package and CDN are made from the same sample game, version 1, so the launch has to pass through
// its checks and reach the game without asking anything. Has() looks for text anywhere in the
// output, so the order of the messages is not tested.
TEST_F(PlayerLaunch, APackageWithNothingToUpdateStartsTheGame) {
  world.InstallPackage(SampleGame(1, /*quitAfterFrames=*/2));
  world.PublishCdn(SampleGame(1, 2));
  auto run = Launch();
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(run.Has("LoadStaticConfig url= " + world.server->Url("/config/game/android/servers/staticconfig.txt")))
      << run.output;
  EXPECT_TRUE(run.Has("current cdn:" + world.CdnRoot())) << run.output;
  EXPECT_TRUE(run.Has("检查客户端整包更新"));
  // The number after "game: start" tells which version's scripts ran: 1 for SampleGame(1, ...), 2
  // for SampleGame(2, ...).
  EXPECT_TRUE(run.Has("game: start    1")) << run.output;
  // A dialog would be answered by itself and the game could still start with status 0, so its
  // absence has to be checked in the output.
  EXPECT_FALSE(run.Has("BuiltInDialogue")) << "nothing to ask";
}

// The size question of a resource update: "退出" quits at once and leaves
// the data folder for the next start; "更新" downloads and starts the updated game.
TEST_F(PlayerLaunch, DecliningTheUpdateQuits) {
  world.InstallPackage(SampleGame(1, 2));
  world.PublishCdn(SampleGame(2, 2), {SampleGame(1, 2)});
  auto quit = Launch("--answer second");
  EXPECT_EQ(quit.status, 0) << quit.output;
  // The question is checked in two pieces, which leaves the text between them open, so the test
  // does not depend on the exact download size.
  EXPECT_TRUE(quit.Has("BuiltInDialogue: 有")) << quit.output;
  EXPECT_TRUE(quit.Has("的资源需要更新， 是否进行更新 [更新] [退出]")) << quit.output;
  EXPECT_TRUE(quit.Has("BuiltInDialogue answer: [退出]"));
  EXPECT_FALSE(quit.Has("game: start"));
  EXPECT_TRUE(fs::exists(world.data / "resConfig.jz"));
}

TEST_F(PlayerLaunch, AcceptingTheUpdateDownloadsItAndStartsTheNewGame) {
  world.InstallPackage(SampleGame(1, 2));
  world.PublishCdn(SampleGame(2, 2), {SampleGame(1, 2)});
  auto update = Launch();  // the first button by default
  EXPECT_EQ(update.status, 0) << update.output;
  EXPECT_TRUE(update.Has("BuiltInDialogue answer: [更新]")) << update.output;
  EXPECT_TRUE(update.Has("game: start    2")) << update.output;
  // The progress line is logged when its text changes, not every frame.
  std::istringstream lines(update.output);
  std::set<std::string> progress;
  size_t progressLines = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("下载资源中") == std::string::npos) continue;
    progress.insert(line);
    ++progressLines;
  }
  EXPECT_GE(progressLines, 1u) << update.output;
  EXPECT_EQ(progress.size(), progressLines) << update.output;
  bool fetched = false;
  for (const auto& request : world.server->RequestLog()) fetched |= request.path.find("/res/config/info_") != std::string::npos;
  EXPECT_TRUE(fetched) << "the changed resource was downloaded";
}

// --language en speaks English for the run only; the preference "lan"
// stored by the scripts decides the same way, run after run.
TEST_F(PlayerLaunch, TheLauncherSpeaksTheLanguageOfTheRunOrOfThePreference) {
  world.InstallPackage(SampleGame(1, 2));
  world.PublishCdn(SampleGame(2, 2), {SampleGame(1, 2)});
  auto english = Launch("--language en");
  EXPECT_EQ(english.status, 0) << english.output;
  for (const char* line :
       {"of resources need updating. Update now? [Update] [Quit]", "BuiltInDialogue answer: [Update]",
        "Downloading resources, ", "Download complete, loading the game resources", "game: start    2"}) {
    EXPECT_TRUE(english.Has(line)) << line << "\n" << english.output;
  }
  EXPECT_FALSE(english.Has("BuiltInDialogue: 有")) << english.output;
  std::ifstream prefs(world.data / "prefs.json");
  const std::string stored{std::istreambuf_iterator<char>(prefs), {}};
  EXPECT_EQ(stored.find("\"lan\""), std::string::npos) << "the run's language is not kept: " << stored;

  // A fatal error's dialog: the stored preference, and --language over it.
  WriteFile(world.CdnFolder() / "versionConfig.json", "frameworkVer = 1");
  WriteFile(world.data / "prefs.json", R"({"lan": {"s": "en"}})");
  auto preferred = Launch();
  EXPECT_EQ(preferred.status, 3) << preferred.output;
  EXPECT_TRUE(preferred.Has("BuiltInDialogue: VersionConfig is null [OK]")) << preferred.output;
  auto chinese = Launch("--language cn");
  EXPECT_TRUE(chinese.Has("BuiltInDialogue: VersionConfig is null [确定]")) << chinese.output;
  std::ifstream kept(world.data / "prefs.json");
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(kept), {}).find("\"en\""), std::string::npos)
      << "the stored choice comes back";
  EXPECT_NE(Launch("--language fr").status, 0) << "only the known codes";
}

// The dialog of a fatal error has a single button, [确定], and `--answer second` still presses it.
// Both sides hold version 1, so the broken file alone causes the failure.
TEST_F(PlayerLaunch, AFatalUpdateErrorShowsItsDialogAndEndsNonZero) {
  world.InstallPackage(SampleGame(1, 2));
  world.PublishCdn(SampleGame(1, 2));
  // This has to follow PublishCdn, which would otherwise write over it. The text is not JSON, so
  // the player finds no version configuration in it.
  WriteFile(world.CdnFolder() / "versionConfig.json", "frameworkVer = 1");
  auto run = Launch("--answer second");
  // Status 3 sets a failed launch apart from a chosen quit (0) and from a missing package (2).
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_TRUE(run.Has("BuiltInDialogue: VersionConfig is null [确定]")) << run.output;
  EXPECT_TRUE(run.Has("BuiltInDialogue answer: [确定]"));
  EXPECT_FALSE(run.Has("game: start"));
}

TEST_F(PlayerLaunch, TheLaunchNeedsThePackageAndAValidAnswer) {
  auto missing = RunPlayer("--data " + world.data.string() + " --frames 5");
  EXPECT_EQ(missing.status, 2);
  EXPECT_TRUE(missing.Has("the launch needs the installed package (--package DIR)")) << missing.output;
  EXPECT_NE(RunPlayer("--data " + world.data.string() + " --answer third").status, 0);
  for (const char* tap : {"0:10,10", "5:10", "x:1,2", "5:-1,2"}) {
    auto bad = RunPlayer("--data " + world.data.string() + " --tap " + tap);
    EXPECT_EQ(bad.status, 2) << tap;
    EXPECT_TRUE(bad.Has("expected FRAME:X,Y")) << tap << "\n" << bad.output;
  }
  auto help = RunPlayer("--help");
  EXPECT_TRUE(help.Has("--answer"));
}

// The package and the CDN made by tessera-pack: a signed CDN with zipped
// resources (type 10) brings the tool's package from version 1 to 2.
TEST_F(PlayerLaunch, TheToolsPackageUpdatesItselfFromTheToolsSignedCdn) {
  auto write = [&](const fs::path& dir, const SourceFiles& files) {
    for (const auto& [path, text] : files) WriteFile(dir / path, text);
  };
  const fs::path work = world.root / "tool";
  GameSources v1 = SampleGame(1, 2), v2 = SampleGame(2, 2);
  write(work / "scripts1", v1.scripts);
  write(work / "scripts2", v2.scripts);
  write(work / "assets1", v1.assets);
  write(work / "assets2", v2.assets);
  auto keys = ManifestSignature::Generate();
  WriteFile(work / "key.pem", keys.privateKeyPem);
  WriteFile(work / "settings.json",
            "{\"channel\": \"test\", \"httpRoot\": \"" + world.server->Url("/cdn") +
                "\", \"resdir\": \"game\", \"updateMode\": 2, \"showUpdateLog\": true, \"manifestPublicKey\": \"" +
                ManifestSignature::PublicKeyText(keys.publicKey) + "\"}");
  WriteFile(work / "staticconfig.txt", "{\"masterCdnUrl\": \"" + world.server->Url("/cdn") + "\"}");
  const std::string pack = TESSERA_PACK;
  const std::string cdn = world.CdnFolder().string();
  for (const std::string& command : {
           pack + " package build --settings " + (work / "settings.json").string() + " --scripts " +
               (work / "scripts1").string() + " --assets " + (work / "assets1").string() + " --res-version 1 -o " +
               world.package.string(),
           pack + " bundle build " + (work / "assets1").string() + " -o " + (work / "bundles1").string() + " --version 1",
           pack + " bundle build " + (work / "assets2").string() + " -o " + (work / "bundles2").string() + " --version 2",
           pack + " cdn publish " + cdn + " --version 1 --res " + (work / "bundles1").string() + " --script " +
               (work / "scripts1").string() + " --static-config " + (work / "staticconfig.txt").string() +
               " --sign-key " + (work / "key.pem").string(),
           // Without deltas, so the changed resource comes as its archive.
           pack + " cdn publish " + cdn + " --version 2 --zip --deltas 0 --res " + (work / "bundles2").string() +
               " --script " +
               (work / "scripts2").string() + " --static-config " + (work / "staticconfig.txt").string() +
               " --sign-key " + (work / "key.pem").string()}) {
    auto built = RunPlayer(command, /*raw=*/true);
    ASSERT_EQ(built.status, 0) << command << "\n" << built.output;
  }
  auto run = Launch();
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(run.Has("BuiltInDialogue answer: [更新]")) << run.output;
  EXPECT_TRUE(run.Has("game: start    2")) << run.output;
  EXPECT_FALSE(run.Has("The update is unsigned"));
  bool zipped = false;
  for (const auto& request : world.server->RequestLog()) zipped |= request.path.find("/res/config/info_") != std::string::npos &&
                                                              request.path.ends_with(".zip");
  EXPECT_TRUE(zipped) << "the changed resource came as a zip archive";
  EXPECT_TRUE(fs::exists(world.package / "Resources" / "Built-inAssets" / "BuiltInDialogueView.prefab"))
      << "the tool copies the launcher's built-in files";
}

}  // namespace
}  // namespace tessera::testing
