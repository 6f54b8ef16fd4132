/*
 * Tests how the settings shipped in a package reach the static GameSetting, GameVersion and
 * GameConfig state, and how server addresses and folders are derived from them and the platform.
 * Each test writes a settings file if it needs one, starts an engine on scratch folders and, for
 * settings, calls Setup. That state is static and is cleared when the engine goes, so the engine's
 * lifetime separates one case from the next.
 */
#include "update/game_setting.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/engine.h"
#include "io/tests/io_test_support.h"
#include "update/game_config.h"
#include "update/game_res_path.h"
#include "update/game_version.h"
#include "update/static_config.h"

namespace tessera {
namespace {

using engine::RuntimePlatform;
using testing::LogRecorder;
using tessera::testing::ScratchFolder;

// Leaves out "loginTipText" and "services.analyticsAppId" so that the tests can see what an absent
// key gives.
constexpr const char* kSettings = R"({
  "channel": "huawei", "gameType": "rpg", "domainType": "cn-3",
  "httpRoot": "http://config", "testHttpRoot": "http://config-test", "resdir": "quill",
  "showUpdateLog": true, "updateMode": 2, "dllVersion": 20, "resVersion": 8, "svnVersion": 4321,
  "services": {"cloudBucket": "uploads", "crashReportAppKey": "0a1b2c3d", "wechatAppId": "wx0123456789abcdef"}
})";

class GameSettingTest : public ::testing::Test {
 protected:
  void WriteSettings(const std::string& text, const std::string& name = "GameSettingDataV2") {
    std::filesystem::create_directories(package);
    std::ofstream(package / name) << text;
  }
  // Emplacing destroys a running engine before the new one is built. The reference is valid until
  // the next Start or reset.
  engine::Engine& Start(RuntimePlatform platform = RuntimePlatform::LinuxPlayer) {
    engine_.emplace(engine::EngineConfig{
        .dataFolder = (data / "data").string(), .packageFolder = package.string(), .platform = platform});
    return *engine_;
  }
  void TearDown() override { engine_.reset(); }

  ScratchFolder data;
  // Initialised from `data`, so it must be declared after it.
  std::filesystem::path package = data / "package";
  LogRecorder log;
  // Declared last, so even without TearDown it would be destroyed before the log recorder and the
  // scratch folder.
  std::optional<engine::Engine> engine_;
};

TEST_F(GameSettingTest, SetupCopiesTheSettingsAndKeepsServiceIdsPrivate) {
  WriteSettings(kSettings);
  Start();
  EXPECT_EQ(GameVersion::FullVersion(), "1.21.0");  // a fresh install before the update check
  GameSetting::Setup();
  EXPECT_EQ(GameSetting::updateMode, UpdateMode::Update);
  EXPECT_TRUE(GameSetting::ShowUpdateLog);
  EXPECT_EQ(GameSetting::HttpRoot, "http://config");
  EXPECT_EQ(GameSetting::TestHttpRoot, "http://config-test");
  EXPECT_EQ(GameSetting::ResDir, "quill");
  EXPECT_EQ(GameSetting::Channel, "huawei");
  EXPECT_EQ(GameSetting::subChannel, "cn-3");
  // The package version is built from the file: dllVersion 20 and resVersion 8 give "1.20.8".
  // FullVersion has 21 in the middle instead, so that part does not come from these settings.
  EXPECT_EQ(GameVersion::PackageFullVersion(), "1.20.8");
  EXPECT_EQ(GameVersion::packageSvnVersion(), 4321);
  EXPECT_EQ(GameConfig::CloudBucket(), "uploads");
  EXPECT_EQ(GameConfig::CrashReportAppKey(), "0a1b2c3d");
  EXPECT_EQ(GameConfig::AnalyticsAppId(), "");

  std::string json = GameSetting::GetGameSettingJson();
  // The JSON handed out must contain neither the services object nor a value from it; the log is
  // searched for the same key below.
  EXPECT_EQ(json.find("services"), std::string::npos);
  EXPECT_EQ(json.find("0a1b2c3d"), std::string::npos);
  // The file has no such key, so the notice found here is the default.
  EXPECT_NE(json.find("\"loginTipText\":\"本网络游戏适合年满16周岁以上的用户使用"), std::string::npos);
  for (const auto& line : log.Messages()) EXPECT_EQ(line.find("0a1b2c3d"), std::string::npos) << line;

  // The last part of FullVersion follows this variable: it was 0 before and is 9 now.
  GameVersion::resVersion = 9;
  EXPECT_EQ(GameVersion::FullVersion(), "1.21.9");
}

TEST_F(GameSettingTest, MissingOrBrokenSettingsKeepTheDefaults) {
  // The three cases are no file at all, a value of the wrong type and text that is not JSON; all
  // must end with the same defaults and the same last error.
  for (const char* text : {"", "{\"updateMode\": \"fast\"}", "{ not json"}) {
    // The folder outlives each pass, so the previous case's file has to go.
    std::filesystem::remove_all(package);
    if (*text) WriteSettings(text);
    Start();
    // Cleared after Start, so the errors checked below come from Setup alone.
    log.Clear();
    GameSetting::Setup();
    EXPECT_EQ(GameSetting::updateMode, UpdateMode::NoUpdate) << text;
    EXPECT_EQ(GameSetting::HttpRoot, "");
    EXPECT_EQ(GameSetting::GetGameSettingJson(), "");
    ASSERT_FALSE(log.Errors().empty());
    EXPECT_EQ(log.Errors().back(), " GameSettingData Setup Error !!");
    engine_.reset();
  }
}

TEST_F(GameSettingTest, StateIsClearedWithTheEngine) {
  // The name with a ".json" extension is accepted as well.
  WriteSettings(kSettings, "GameSettingDataV2.json");
  Start();
  GameSetting::Setup();
  EXPECT_EQ(GameSetting::ResDir, "quill");
  // Set by hand to show that the reset also clears values that did not come from the file.
  GameVersion::resVersion = 3;
  engine_.reset();
  EXPECT_EQ(GameSetting::ResDir, "");
  EXPECT_FALSE(GameSetting::_gameSettingData);
  EXPECT_EQ(GameVersion::resVersion, 0);
  EXPECT_EQ(GameConfig::CloudBucket(), "");
}

TEST_F(GameSettingTest, CdnListFromTheStaticConfiguration) {
  WriteSettings(kSettings);
  Start();
  GameSetting::Setup();
  StaticConfig config;
  // The slave address stays empty and is left out of the list, while the order master, then source
  // is kept. Each entry is the address, the resource folder and "android", although the engine
  // runs as a Linux player; the first becomes CDN_SERVER.
  config.masterCdnUrl = "http://cdn1";
  config.srcCdnUrl = "http://origin";
  GameSetting::SetupServerUrlConfig(&config);
  EXPECT_EQ(GameSetting::CDN_SERVER_LIST,
            (std::vector<std::string>{"http://cdn1/quill/android", "http://origin/quill/android"}));
  EXPECT_EQ(GameSetting::CDN_SERVER, "http://cdn1/quill/android");

  config = {};  // master empty, others empty: one entry that begins with "/"
  GameSetting::SetupServerUrlConfig(&config);
  EXPECT_EQ(GameSetting::PlatformResPathList(), std::vector<std::string>{"/quill/android"});

  log.Clear();
  // Null is logged as an error and leaves the addresses of the previous call in place.
  GameSetting::SetupServerUrlConfig(nullptr);
  EXPECT_EQ(log.Errors(), std::vector<std::string>{"ServerUrlConfig is null "});
  EXPECT_EQ(GameSetting::CDN_SERVER, "/quill/android");
}

TEST_F(GameSettingTest, FoldersPerPlatform) {
  const std::string dataFolder = (data / "data").string();
  const std::string pkg = package.string();
  struct Case {
    RuntimePlatform platform;
    std::string urlRoot;
    std::string fileUrl;
  };
  // The Windows prefix has a third slash because a drive path does not begin with one; "/x/y"
  // does, hence four slashes. On Android the package root gets no prefix, but a local file still
  // does.
  const Case cases[] = {
      {RuntimePlatform::LinuxPlayer, "file://" + pkg, "file:///x/y"},
      {RuntimePlatform::WindowsPlayer, "file:///" + pkg, "file:////x/y"},
      {RuntimePlatform::WindowsEditor, "file:///" + pkg, "file:////x/y"},
      {RuntimePlatform::Android, pkg, "file:///x/y"},
  };
  for (const Case& c : cases) {
    Start(c.platform);
    EXPECT_EQ(GameResPath::persistentDataPath(), dataFolder);
    EXPECT_EQ(GameResPath::bundleRoot(), dataFolder + "/gameres");
    EXPECT_EQ(GameResPath::packageBundleRoot(), pkg + "/gameres");
    EXPECT_EQ(GameResPath::packageResUrlRoot(), c.urlRoot);
    EXPECT_EQ(GameResPath::GetLocalFileUrl("/x/y"), c.fileUrl);
    EXPECT_EQ(GameResPath::dllBackupRoot(), dataFolder + "/BackupDll");
    EXPECT_EQ(GameResPath::DataFile(GameResPath::RESCONFIG_FILE), dataFolder + "/resConfig.jz");
    if (c.platform == RuntimePlatform::Android) {
      // On Android the code-library folder lies under the path this callback returns, not under
      // the data folder as on the other platforms.
      GameResPath::SetInternalStoragePathSource([] { return std::string("/data/user/0/app/files"); });
      EXPECT_EQ(GameResPath::dllRoot(), "/data/user/0/app/files/dlls");
    } else {
      EXPECT_EQ(GameResPath::dllRoot(), dataFolder + "/Managed");
    }
    engine_.reset();
  }
}

}  // namespace
}  // namespace tessera
