// The whole launch from the launch scene against a local CDN: settings,
// services, reconciliation, static configuration, the version manifest,
// the client package check, the resource and script update, the common
// assets and the hand-over to the Lua host on "GameRoot".

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "boot/launcher/built_in_dialogue_view_controller.h"
#include "boot/launcher/game_launcher.h"
#include "boot/launcher/game_launcher_view_controller.h"
#include "boot/launcher/tests/launch_fixture.h"
#include "boot/launcher/tests/launch_runner.h"
#include "boot/launcher/update_setting_view_controller.h"
#include "boot/lua_host/lua_main.h"
#include "engine/scene/scene_object.h"
#include "io/file_io.h"
#include "platform/android_api.h"
#include "platform/android_java_class.h"
#include "platform/cloud/upload_data_manager.h"
#include "update/engine/manifest_signature.h"
#include "update/res_config.h"

namespace fs = std::filesystem;

namespace tessera::testing {
namespace {

using Answer = BuiltInDialogueViewController::Answer;

// Each test gets its own world, while the runner is a local of the test. Starting a second runner
// on the same world is therefore a restart of the installed client: the data folder, the published
// files and the server's request log carry over.
class LaunchFlow : public ::testing::Test {
 protected:
  // Starts the client on this world's folders and sets how dialogs are answered. With std::nullopt
  // a dialog stays open until the test presses a button; otherwise the given answer is pressed for
  // it. The setting is static, so every start sets it anew.
  std::unique_ptr<LaunchRunner> Start(std::optional<Answer> answer = Answer::First,
                                      const std::string& language = "ChineseSimplified",
                                      engine::RuntimePlatform platform = engine::RuntimePlatform::LinuxPlayer) {
    auto runner = std::make_unique<LaunchRunner>(world.data.string(), world.package.string(), language, platform);
    BuiltInDialogueViewController::SetAutoAnswer(answer);
    return runner;
  }
  static bool Started() { return LuaMain::Instance() && LuaMain::Instance()->initDone(); }
  // Counts by path prefix over the whole life of the world, earlier runs included. A test with
  // several runs has to compare against a count taken beforehand.
  int Requests(const std::string& prefix) const {
    auto log = world.server->RequestLog();
    return int(std::count_if(log.begin(), log.end(), [&](const auto& r) { return r.path.rfind(prefix, 0) == 0; }));
  }
  LaunchWorld world;
};

// Package and CDN hold the same version, so the launch passes every check and downloads no
// resource. The inner block ends the first run before the second one starts on the data folder it
// left.
TEST_F(LaunchFlow, APackageWithNothingToUpdateReachesTheGame) {
  world.InstallPackage(SampleGame(1));
  world.PublishCdn(SampleGame(1));
  {
    auto run = Start();
    ASSERT_TRUE(run->RunUntil(Started)) << ::testing::PrintToString(run->log.Messages());
    run->Frames(2);
    EXPECT_TRUE(GameLauncher::handedOver());
    auto* root = engine::SceneObject::Find("GameRoot");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->keptAcrossScenes());
    EXPECT_NE(root->GetComponent<LuaMain>(), nullptr);
    EXPECT_TRUE(run->Logged("game: start    1"));
    EXPECT_TRUE(run->Logged("检查客户端整包更新"));
    EXPECT_TRUE(run->Logged("RemoteFrameworkVersion=1 LocalFrameworkVersion=1"));
    EXPECT_TRUE(run->Logged("LoadAndriodUpdateInfo :False"));
    // The exact order of the reported steps. 7 and 8 are missing because the resource
    // configuration is fetched only when the versions differ; the update test below looks for
    // them. The "cdn/cdn: " entry is category "cdn" joined by Steps() to a step text that itself
    // starts with "cdn: ".
    EXPECT_EQ(run->Steps(), (std::vector<std::string>{
                                "GameLauncher/InitGameUpdateSetting 1", "GameLauncher/ShowLoading",
                                "GameLauncher/LoadStaticConfig 2", "GameLauncher/StartUpdateAsset 3",
                                "GameLauncher/DownloadVersionConfig 4", "GameLauncher/DownloadVersionConfig 5",
                                "cdn/cdn: " + world.CdnRoot(), "GameLauncher/CheckClientUpdate 6",
                                "GameLauncher/UpdateScriptFile 9", "GameLauncher/ValidateScriptFile 10",
                                "GameLauncher/OnUpdateAssetFinish 11", "GameLauncher/LoadCommonAsset 12",
                                "GameLauncher/OnLoadCommonAssetFinish 13"}));
    auto* screen = GameLauncherViewController::Instance();
    ASSERT_NE(screen, nullptr) << "the launch screen stays until the scripts remove it";
    EXPECT_EQ(screen->tipText(), "首次加载游戏可能需要等待较长时间（本过程不消耗流量）");
    // In the Base part, 21, 1 and 7 are the dllVersion, resVersion and svnVersion that
    // InstallPackage wrote for version 1.
    EXPECT_EQ(screen->versionText(), "App:1.0.0 Base:1.21.1.7 Res:1.21.1.0") << "the bundles carry revision 0";
    EXPECT_TRUE(fs::exists(world.data / "firstrun"));
    // The first start had no manifest of its own ("null"), so the update's end is reported.
    EXPECT_EQ(UploadDataManager::Instance()->lastRecord().front().second, "UpdateGameEnd");
    EXPECT_EQ(Requests("/cdn/game/android/res/"), 0) << "nothing downloaded";
    EXPECT_FALSE(GameLauncher::errorShown());
  }
  // The second start knows the data folder: the common-assets tip. Its saved
  // manifest differs from the remote text, which is still "null" when the
  // static configuration arrives, so the update start is reported, and the end
  // is not (both texts agree by then).
  auto again = Start();
  ASSERT_TRUE(again->RunUntil(Started));
  EXPECT_EQ(GameLauncherViewController::Instance()->tipText(), "加载公共资源");
  EXPECT_EQ(UploadDataManager::Instance()->lastRecord().front().second, "UpdateGameStart");
}

// Version 1 is installed and version 2 published, with version 1 listed as earlier so that a patch
// between them exists. Of the sample assets only Config/Info.txt differs, hence one resource
// request and one patch request.
TEST_F(LaunchFlow, AnUpdateDownloadsTheChangedResourcesAndScripts) {
  world.InstallPackage(SampleGame(1));
  world.PublishCdn(SampleGame(2), {SampleGame(1)});
  auto run = Start(Answer::First);
  // The download bar's fill, each time it changes.
  std::vector<float> bar;
  // The condition doubles as a probe: RunUntil calls it before every frame, and it records the
  // bar's value only when that differs from the last one. With a single file to fetch there is no
  // step between 0 and 1.
  ASSERT_TRUE(run->RunUntil([&] {
    const auto* screen = GameLauncherViewController::Instance();
    if (screen && (bar.empty() || bar.back() != screen->progress())) bar.push_back(screen->progress());
    return Started();
  })) << ::testing::PrintToString(run->log.Messages());
  run->Frames(2);
  EXPECT_TRUE(run->Logged("game: start    2")) << "the patched scripts run";
  // Hidden until the download, then empty, filled with the one file.
  EXPECT_EQ(bar, (std::vector<float>{-1, 0, 1}));
  // Off Wi-Fi the size is asked first; the first answer updates.
  EXPECT_TRUE(run->Logged("BuiltInDialogue answer: [更新]"));
  // Bundle paths are lower case, so Config/Info.txt is asked for as config/info. The prefix stops
  // at the underscore because the rest of the file name is not fixed by the test.
  EXPECT_EQ(Requests("/cdn/game/android/res/config/info_"), 1);
  EXPECT_EQ(Requests("/cdn/game/android/res/config/stable_"), 0) << "unchanged resources stay in the package";
  EXPECT_EQ(Requests("/cdn/game/android/script/patch_1_2"), 1);
  auto saved = ResConfig::ReadFile(std::span<const uint8_t>(ReadFileBytes((world.data / "resConfig.jz").string())), true);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved.value().Version, 2);
  const ResInfo* info = saved.value().GetResInfo("config/info");
  ASSERT_NE(info, nullptr);
  // The saved entry no longer points into the package, so its bundle has to be found under the
  // data folder's gameres.
  EXPECT_FALSE(info->isPackageRes);
  EXPECT_TRUE(fs::exists(info->GetABPath((world.data / "gameres").string())));
  auto steps = run->Steps();
  for (const char* step : {"GameLauncher/FetchLastestResConfig 7", "GameLauncher/FetchLastestResConfig 8"}) {
    EXPECT_NE(std::find(steps.begin(), steps.end(), step), steps.end()) << step;
  }
  EXPECT_EQ(GameLauncherViewController::Instance()->versionText(), "App:1.0.0 Base:1.21.1.7 Res:1.21.1.0")
      << "the version line shows the state before the update";
}

TEST_F(LaunchFlow, AFatalUpdateErrorEndsInItsDialogAndQuits) {
  world.InstallPackage(SampleGame(1));
  world.PublishCdn(SampleGame(1));
  // Only the version manifest is taken away. The static configuration still loads, so the failure
  // comes from the manifest download and not from an earlier stage.
  fs::remove(world.CdnFolder() / "versionConfig.json");
  auto run = Start(Answer::Second);
  // RunUntil gives up as soon as the application asks to quit, so false here means the launch
  // ended, which the next line confirms, and not merely that the frames ran out.
  EXPECT_FALSE(run->RunUntil(Started)) << "the launch never reaches the game";
  EXPECT_TRUE(run->engine->application().quitRequested());
  EXPECT_TRUE(GameLauncher::errorShown());
  EXPECT_TRUE(run->Logged("BuiltInDialogue: 游戏资源加载失败，请重试\n")) << ::testing::PrintToString(run->log.Messages());
  EXPECT_TRUE(run->Logged("BuiltInDialogue answer: [确定]")) << "the only button, whatever the answer";
  EXPECT_EQ(Requests("/cdn/game/android/versionConfig.json"), 3) << "three attempts";
  EXPECT_EQ(engine::SceneObject::Find("GameRoot"), nullptr);
}

// The answers of the launcher's own questions decide where the launch goes.
TEST_F(LaunchFlow, DialogAnswersRepeatGoOnOrQuit) {
  world.InstallPackage(SampleGame(1));
  world.PublishCdn(SampleGame(1), {}, /*frameworkVer=*/2, /*forceUpdate=*/false, "http://example.invalid/new");
  {
    // An optional new client package: "下次更新" goes on to the game.
    auto run = Start(Answer::Second);
    ASSERT_TRUE(run->RunUntil(Started)) << ::testing::PrintToString(run->log.Messages());
    EXPECT_TRUE(run->Logged("BuiltInDialogue: 游戏提供了新版本，现在就要更新吗？ [现在更新] [下次更新]"));
    EXPECT_TRUE(run->engine->application().openedUrls().empty());
  }
  {
    // "现在更新" opens the help address and asks again.
    auto run = Start(Answer::First);
    // Two opened addresses are needed: the second can only come from the question being asked and
    // answered again after the first.
    ASSERT_TRUE(run->RunUntil([&] { return run->engine->application().openedUrls().size() >= 2; }));
    EXPECT_FALSE(Started());
    EXPECT_EQ(run->engine->application().openedUrls().front(), "http://example.invalid/new");
  }
  // From here on the static configuration cannot be served, while the rest of the CDN stays. The
  // next run therefore stops before it reaches the client package question.
  fs::remove_all(world.served / "config");
  {
    // The static configuration fails: "重试" asks the server again, "退出" quits without an error.
    auto run = Start(std::nullopt);
    ASSERT_TRUE(run->RunUntil([] { return BuiltInDialogueViewController::Instance() != nullptr; }));
    auto* dialog = BuiltInDialogueViewController::Instance();
    EXPECT_EQ(dialog->okLabel(), "重试");
    EXPECT_EQ(dialog->cancelLabel(), "退出");
    EXPECT_EQ(dialog->pivot(), DialogPivot::Left);
    // The earlier runs have already asked for the configuration, so only growth beyond this count
    // shows a new attempt.
    int before = Requests("/config/");
    dialog->Press(Answer::First);
    // RunUntil tests its condition before the first frame and would return at once if the old
    // dialog were still open. The request count below makes sure that this dialog follows a real
    // retry.
    ASSERT_TRUE(run->RunUntil([] { return BuiltInDialogueViewController::Instance() != nullptr; }));
    EXPECT_GT(Requests("/config/"), before);
    BuiltInDialogueViewController::Instance()->Press(Answer::Second);
    run->Frames(1);
    EXPECT_TRUE(run->engine->application().quitRequested());
    EXPECT_FALSE(GameLauncher::errorShown());
  }
}

// The world's server is running and the package still names it, so an empty request log proves
// that update mode 0 never contacts it. The configuration and the scripts reach the data folder
// from the package instead.
TEST_F(LaunchFlow, WithoutUpdatesThePackageStartsWithoutAnyServer) {
  world.InstallPackage(SampleGame(1), /*updateMode=*/0);
  auto run = Start();
  ASSERT_TRUE(run->RunUntil(Started)) << ::testing::PrintToString(run->log.Messages());
  EXPECT_TRUE(world.server->RequestLog().empty());
  EXPECT_TRUE(fs::exists(world.data / "resConfig.jz"));
  EXPECT_TRUE(fs::exists(world.data / "script"));
  run->Frames(1);
  EXPECT_TRUE(run->Logged("game: start    1"));
}

TEST_F(LaunchFlow, TheBackKeyAsksWithoutStoppingTheLaunch) {
  world.InstallPackage(SampleGame(1));
  world.PublishCdn(SampleGame(1));
  // Without an automatic answer the quit question stays open for the test to press. Nothing else
  // is asked in this launch, since versions agree, so it can reach the game unattended once the
  // question is cancelled.
  auto run = Start(std::nullopt);
  run->Frames(3);
  run->engine->input().InjectKeyDown(engine::KeyCode::Escape);
  run->Frames(1);
  auto* dialog = BuiltInDialogueViewController::Instance();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->message(), "退出游戏");
  dialog->Press(Answer::Second);
  EXPECT_TRUE(run->Logged("Cancel ExitGame"));
  ASSERT_TRUE(run->RunUntil(Started)) << ::testing::PrintToString(run->log.Messages());
}

// The quit question over an open dialog: "取消" brings the dialog back, so
// the launch can still go on; asking twice does not stack the question.
TEST_F(LaunchFlow, TheBackKeyKeepsTheDialogItCovers) {
  world.InstallPackage(SampleGame(1));
  world.PublishCdn(SampleGame(1), {}, /*frameworkVer=*/2, /*forceUpdate=*/false, "http://example.invalid/new");
  auto run = Start(std::nullopt);
  ASSERT_TRUE(run->RunUntil([] { return BuiltInDialogueViewController::Instance() != nullptr; }));
  const std::string question = BuiltInDialogueViewController::Instance()->message();
  EXPECT_EQ(question, "游戏提供了新版本，现在就要更新吗？");
  // Each round releases the key again, so the second one is a new press and not the same key still
  // held. If the question were stacked, the single cancel below would uncover another quit
  // question instead of the original one.
  for (int i = 0; i < 2; ++i) {
    run->engine->input().InjectKeyDown(engine::KeyCode::Escape);
    run->Frames(1);
    run->engine->input().InjectKeyUp(engine::KeyCode::Escape);
    run->Frames(1);
  }
  EXPECT_EQ(BuiltInDialogueViewController::Instance()->message(), "退出游戏");
  BuiltInDialogueViewController::Instance()->Press(Answer::Second);
  // No frame runs between the press and this check: cancelling puts the covered dialog back within
  // the call. Going on to the game afterwards shows that its buttons still work, not just its
  // text.
  ASSERT_NE(BuiltInDialogueViewController::Instance(), nullptr);
  EXPECT_EQ(BuiltInDialogueViewController::Instance()->message(), question);
  EXPECT_EQ(BuiltInDialogueViewController::Instance()->cancelLabel(), "下次更新");
  BuiltInDialogueViewController::Instance()->Press(Answer::Second);
  ASSERT_TRUE(run->RunUntil(Started));
}

TEST_F(LaunchFlow, OnlyWebAddressesOfTheManifestReachTheBrowser) {
  world.InstallPackage(SampleGame(1));
  // A mandatory update combined with an address that is not a web address: the single button leads
  // to the refusal in the log, and the list of opened addresses stays empty.
  world.PublishCdn(SampleGame(1), {}, /*frameworkVer=*/2, /*forceUpdate=*/true, "file:///etc/passwd");
  auto run = Start(Answer::First);
  ASSERT_TRUE(run->RunUntil([&] { return run->Logged("helpUrl is not"); })) << ::testing::PrintToString(run->log.Messages());
  run->Frames(3);
  EXPECT_FALSE(Started()) << "a mandatory client package stops the launch";
  EXPECT_TRUE(run->Logged("BuiltInDialogue: 游戏提供了新版本，需要更新才可进入游戏 [确定]"));
  EXPECT_TRUE(run->engine->application().openedUrls().empty());
  EXPECT_TRUE(run->Logged("helpUrl is not an http or https address, not opened: file:///etc/passwd"));
}

TEST_F(LaunchFlow, OnlyChineseStartsShowTheSplashForASecond) {
  world.InstallPackage(SampleGame(1), /*updateMode=*/0);
  // Counts how often the condition is evaluated, which is once before each frame and once more
  // when it holds. A result of 3 therefore means that two frames ran before the loading step was
  // reported.
  auto framesUntilLoading = [&](const std::string& language) {
    auto run = Start(Answer::First, language);
    int frames = 0;
    EXPECT_TRUE(run->RunUntil([&] {
      ++frames;
      auto steps = run->Steps();
      return std::find(steps.begin(), steps.end(), "GameLauncher/ShowLoading") != steps.end();
    }));
    EXPECT_EQ(GameLauncherViewController::Instance()->backgroundName(), "Textures/loginBG");
    return frames;
  };
  // 1 / kFrame is the number of frames in one second of engine time, so the splash is measured in
  // engine frames and not by the wall clock.
  EXPECT_GE(framesUntilLoading("ChineseSimplified"), int(1 / LaunchRunner::kFrame)) << "one second on the splash";
  EXPECT_LE(framesUntilLoading("English"), 3);
}

// Update mode 1 stops at the test screen until a button is pressed. The first run picks the
// package alone and must leave the request log empty, which is also what lets the second run use
// plain counts.
TEST_F(LaunchFlow, TheTestScreenPicksTheUpdate) {
  world.InstallPackage(SampleGame(1), /*updateMode=*/1);
  world.PublishCdn(SampleGame(1));
  {
    auto run = Start();
    ASSERT_TRUE(run->RunUntil([] { return UpdateSettingViewController::Instance() != nullptr; }));
    UpdateSettingViewController::Instance()->Press(5);  // SKIP_UPDATE: the package alone
    ASSERT_TRUE(run->RunUntil(Started));
    EXPECT_TRUE(world.server->RequestLog().empty());
  }
  auto run = Start();
  ASSERT_TRUE(run->RunUntil([] { return UpdateSettingViewController::Instance() != nullptr; }));
  UpdateSettingViewController::Instance()->Press(2);  // OFFICIAL_TEST: the test manifest on the official server
  EXPECT_TRUE(GameLauncher::isTestVersionConfig);
  EXPECT_FALSE(GameLauncher::isTestHttpRoot);
  // The result is not checked: with the automatic answer the run may end by quitting before the
  // dialog is seen. What counts is which addresses were requested by then.
  run->RunUntil([&] { return BuiltInDialogueViewController::Instance() != nullptr; });
  EXPECT_GE(Requests("/config/game/android/servers/staticconfig.txt"), 1);
  EXPECT_EQ(Requests("/testconfig/"), 0) << "the official configuration server";
  EXPECT_GE(Requests("/cdn/game/android/versionConfigTest.json"), 1) << "not published: the launch ends in its error";
}

TEST_F(LaunchFlow, ABlacklistedBuildSkipsTheUpdate) {
  world.InstallPackage(SampleGame(1));
  world.PublishCdn(SampleGame(2), {SampleGame(1)});
  // Replaces the static configuration that PublishCdn has just written with an empty blacklist, so
  // it has to come after that call. The entry's svnVersion of 7 is the one InstallPackage puts
  // into the build settings, and the wildcards cover its channel "test".
  WriteFile(world.served / "config" / "game" / "android" / "servers" / "staticconfig.txt",
            "{\"masterCdnUrl\": \"" + world.server->Url("/cdn") +
                "\", \"blacklist\": [{\"gameType\": \"\", \"channel\": \"*\", \"subChannel\": \"*\", "
                "\"svnVersion\": 7, \"updateType\": 0}]}");
  auto run = Start();
  ASSERT_TRUE(run->RunUntil(Started)) << ::testing::PrintToString(run->log.Messages());
  run->Frames(1);
  EXPECT_TRUE(run->Logged("更新黑名单中, 跳过更新"));
  EXPECT_TRUE(run->Logged("game: start    1"));
  // Version 2 is published, yet not even the manifest is asked for: the blacklist is applied as
  // soon as the static configuration has arrived.
  EXPECT_EQ(Requests("/cdn/"), 0);
}

// A manifest public key in the package's build settings makes the update
// check every document's signature before using it.
TEST_F(LaunchFlow, ASignedUpdateNeedsValidSignatures) {
  auto keys = ManifestSignature::Generate();
  world.InstallPackage(SampleGame(1), 2,
                       "\"manifestPublicKey\": \"" + ManifestSignature::PublicKeyText(keys.publicKey) + "\"");
  world.PublishCdn(SampleGame(2), {SampleGame(1)});
  {
    auto run = Start();
    EXPECT_FALSE(run->RunUntil(Started)) << "unsigned documents are refused";
    EXPECT_TRUE(GameLauncher::errorShown());
    EXPECT_TRUE(run->Logged("BuiltInDialogue: Signature check failed: ")) << ::testing::PrintToString(run->log.Messages());
  }
  world.SignCdn(keys.privateKeyPem);
  auto run = Start();
  ASSERT_TRUE(run->RunUntil(Started)) << ::testing::PrintToString(run->log.Messages());
  run->Frames(1);
  EXPECT_TRUE(run->Logged("game: start    2"));
  // This message belongs to launches without a key in the build settings; the test of the
  // destroyed launcher waits for it.
  EXPECT_FALSE(run->Logged("The update is unsigned"));
}

// The package's build settings may carry further keys: an update signed by
// any of them is accepted.
TEST_F(LaunchFlow, AnyOfThePackagesKeysMaySignTheUpdate) {
  // The update is signed only with the key from the manifestPublicKeys list, never with the single
  // manifestPublicKey. Success therefore shows that the list is consulted as well.
  auto oldKey = ManifestSignature::Generate(), newKey = ManifestSignature::Generate();
  world.InstallPackage(SampleGame(1), 2,
                       "\"manifestPublicKey\": \"" + ManifestSignature::PublicKeyText(oldKey.publicKey) +
                           "\", \"manifestPublicKeys\": [\"" + ManifestSignature::PublicKeyText(newKey.publicKey) + "\"]");
  world.PublishCdn(SampleGame(2), {SampleGame(1)});
  world.SignCdn(newKey.privateKeyPem);
  auto run = Start();
  ASSERT_TRUE(run->RunUntil(Started)) << ::testing::PrintToString(run->log.Messages());
  run->Frames(1);
  EXPECT_TRUE(run->Logged("game: start    2"));
}

TEST_F(LaunchFlow, AHostThatCannotStartIsReported) {
  GameSources game = SampleGame(1);
  // The package is well formed and installs normally; it fails only when the host runs main and
  // gets a number instead of a table. The error then shows up in handOverError, and handedOver
  // stays false.
  game.scripts["main.lua"] = "return 42";
  world.InstallPackage(game, /*updateMode=*/0);
  auto run = Start();
  ASSERT_TRUE(run->RunUntil([] { return !GameLauncher::handOverError().empty(); }))
      << ::testing::PrintToString(run->log.Messages());
  EXPECT_NE(GameLauncher::handOverError().find("main must return a table"), std::string::npos)
      << GameLauncher::handOverError();
  EXPECT_FALSE(GameLauncher::handedOver());
  EXPECT_TRUE(run->Logged("the Lua host cannot start: "));
}

// Scripts (or a scene change) may destroy the launcher while the update
// engine is still working for it: the launch then simply stops.
TEST_F(LaunchFlow, ADestroyedLauncherIsNotCalledBack) {
  world.InstallPackage(SampleGame(1));
  world.PublishCdn(SampleGame(1));
  auto run = Start();
  // Waits until the request has been started, so that the launcher is destroyed while an answer to
  // it is still outstanding.
  ASSERT_TRUE(run->RunUntil([&] { return run->Logged("LoadStaticConfig url= "); }));
  engine::SceneObject::Destroy(GameLauncher::Instance()->sceneObject());
  // The static configuration's request ends (its answer is checked just before it is handed on).
  ASSERT_TRUE(run->RunUntil([&] { return run->Logged("The update is unsigned") || run->Logged("LoadStaticConfig error"); }));
  // A few more frames give a late callback the chance to run. The client package check is the
  // stage after the manifest, so its log line would betray a launch that went on.
  run->Frames(5);
  EXPECT_EQ(GameLauncher::Instance(), nullptr);
  EXPECT_EQ(GameLauncherViewController::Instance(), nullptr) << "the launch screen went with it";
  EXPECT_FALSE(run->Logged("检查客户端整包更新"));
  EXPECT_FALSE(Started());
}

// The launch screen's repair: the downloads go, and the end of the run
// leaves them gone rather than saving a configuration that names them.
TEST_F(LaunchFlow, TheRepairButtonLeavesACleanDataFolder) {
  world.InstallPackage(SampleGame(1));
  world.PublishCdn(SampleGame(2), {SampleGame(1)});
  {
    auto run = Start();
    ASSERT_TRUE(run->RunUntil(Started));
    // Makes sure that the update really left downloads behind; otherwise the checks after the
    // repair would pass without proving anything.
    ASSERT_FALSE(fs::is_empty(world.data / "gameres"));
    GameLauncherViewController::OnResetClick();
    EXPECT_EQ(BuiltInDialogueViewController::Instance()->okLabel(), "修复");
    BuiltInDialogueViewController::Instance()->Press(Answer::First);
    EXPECT_TRUE(run->engine->application().quitRequested()) << "the desktop cannot restart itself";
  }
  // Checked only after the block has destroyed the runner, because shutting down is the moment at
  // which a configuration could be saved again.
  EXPECT_FALSE(fs::exists(world.data / "gameres"));
  EXPECT_FALSE(fs::exists(world.data / "resConfig.jz"));
  EXPECT_FALSE(fs::exists(world.data / "script"));
  // The next start is a fresh one that updates again.
  auto again = Start();
  ASSERT_TRUE(again->RunUntil(Started));
  again->Frames(1);
  EXPECT_TRUE(again->Logged("game: start    2"));
}

// On a phone the launch waits for a network: "重新连接" checks again, and
// with a network the launch goes on.
TEST_F(LaunchFlow, APhoneWaitsForTheNetwork) {
  world.InstallPackage(SampleGame(1));
  world.PublishCdn(SampleGame(1));
  auto run = Start(std::nullopt, "ChineseSimplified", engine::RuntimePlatform::Android);
  std::string network = "NONE";
  int asked = 0;
  auto device = std::make_shared<FunctionJavaClass>(std::string(AndroidAPI::DEVICE_UTILS_CLASS));
  // Stands in for the device class and captures both locals by reference, so assigning to network
  // changes the next answer, and asked counts the checks.
  device->Define("getNetworkType", [&](std::span<const JavaValue>) -> JavaValue {
    ++asked;
    return network;
  });
  AndroidJavaRuntime::Register(device);
  ASSERT_TRUE(run->RunUntil([] { return BuiltInDialogueViewController::Instance() != nullptr; }));
  auto* dialog = BuiltInDialogueViewController::Instance();
  EXPECT_EQ(dialog->message(), "当前不存在网络连接，请连接网络重试");
  EXPECT_EQ(dialog->pivot(), DialogPivot::Left);
  EXPECT_FALSE(dialog->hasCancel());
  dialog->Press(Answer::First);  // still no network: asked again
  ASSERT_NE(BuiltInDialogueViewController::Instance(), nullptr);
  // One check opened the dialog and the press made the second. No frame runs in between, so the
  // network is checked again within Press itself.
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(run->Logged("LoadAndriodUpdateInfo"));
  network = "WIFI";
  BuiltInDialogueViewController::Instance()->Press(Answer::First);
  EXPECT_TRUE(run->Logged("LoadAndriodUpdateInfo :False")) << "the launch goes on";
}

}  // namespace
}  // namespace tessera::testing
