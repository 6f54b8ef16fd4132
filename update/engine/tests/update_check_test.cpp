// The update check and the patch plan, end to end against a loopback CDN:
// static configuration, reconciling the data folder with the package, the
// CDN race for the version manifest, the plan and its questions.

#include <gtest/gtest.h>

#include "io/file_io.h"
#include "io/md5_hashing.h"
#include "update/engine/tests/update_fixture.h"
#include "update/game_version.h"

namespace tessera::update_test {
namespace {

// The tests change files under the CDN or package folder, run the engine through the fixture, then
// read back the data folder, the engine log and the server's request log. StartEngine replaces the
// engine but keeps the folders, so a second call stands for a restart of the client.
class UpdateCheckTest : public UpdateFixture {
 protected:
  // Version 1 installed as the package; version 2 changes b, drops c, adds d and a zipped e.
  void PublishTwoVersions() {
    // Content gives equal bytes for equal size and seed, so ui/a is the same resource in both
    // versions while ui/b differs in size and content.
    Publish(1, {.resources = {{"ui/a", Content(3000, 1)}, {"ui/b", Content(5000, 2)}, {"c", Content(100, 3)}},
                .scripts = {{"main.lua", "return 1"}, {"ui/login.lua", "return 'login'"}}});
    // MakePackage reads the configuration, script and source files of version 1, so that version
    // has to be published first.
    MakePackage(1);
    Publish(2, {.resources = {{"ui/a", Content(3000, 1)}, {"ui/b", Content(5200, 4)}, {"d", Content(7000, 5)},
                              {"e/big", Content(20000, 6)}},
                .scripts = {{"main.lua", "return 2"}, {"ui/login.lua", "return 'login'"}},
                .zipped = {"e/big"}});
    WriteStaticConfig({CdnUrl()});
  }
};

TEST_F(UpdateCheckTest, UpdatesAPackageToTheNewestVersionAndResumesNothingNextTime) {
  PublishTwoVersions();
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished) << sequence->step << ": " << (sequence->errors.empty() ? "" : sequence->errors[0]);
  EXPECT_EQ(update().state()._cdnUrlRoot, CdnRootUrl());
  EXPECT_TRUE(Logged("current cdn:" + CdnRootUrl()));

  auto saved = SavedResConfig();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->Version, 2);
  EXPECT_FALSE(saved->GetResInfo("c"));
  ASSERT_TRUE(saved->GetResInfo("ui/a"));
  EXPECT_TRUE(saved->GetResInfo("ui/a")->isPackageRes);  // unchanged: stays in the package
  for (const char* name : {"ui/b", "d", "e/big"}) {
    const ResInfo* entry = saved->GetResInfo(name);
    ASSERT_TRUE(entry) << name;
    EXPECT_FALSE(entry->isPackageRes) << name;
    // Stored under the CRC name, unpacked for the zipped one.
    auto bytes = ReadFileBytes(entry->GetABPath((data / "gameres").string()));
    fs::path source = root / "src" / "v2" / name;
    EXPECT_EQ(bytes, ReadFileBytes(source)) << name;
  }
  EXPECT_EQ(DownloadedFiles().size(), 3u);
  EXPECT_TRUE(Logged(
      "Begin Download Asset:\n 已更新过的资源数:0\n 需要进入游戏前更新资源数:3\n 游戏运行时需下载的小包资源数:0\n "
      "更新资源总数:3\n"));
  EXPECT_TRUE(Logged("下载资源完成，正在加载游戏资源"));
  EXPECT_EQ(GameVersion::resVersion, 2);
  EXPECT_EQ(GameVersion::svnVersion, 2);

  // Scripts went 1 -> 2 through the patch and validated without the full package.
  EXPECT_EQ(server->RequestCount("/game/android/script/patch_1_2"), 1u);
  EXPECT_EQ(server->RequestCount("/game/android/script/script_2"), 0u);
  EXPECT_EQ(MD5Hashing::HashFile(data / "script"), MD5Hashing::HashFile(cdn() / "script" / "script_2"));

  // A second start has nothing to do.
  server->ClearLog();
  StartEngine();
  ASSERT_TRUE(RunUpdate());
  EXPECT_TRUE(sequence->finished);
  for (const auto& request : server->RequestLog()) {
    EXPECT_FALSE(request.path.starts_with("/game/android/res/")) << request.path;
    EXPECT_FALSE(request.path.starts_with("/game/android/resconfig/")) << request.path;
  }
}

TEST_F(UpdateCheckTest, OneCdnFailingThreeTimesIsReportedOnceAfterTheThirdAttempt) {
  PublishTwoVersions();
  server->SetFault("/game/android/versionConfig.json", tessera::testing::Fault{.status = 503});
  ASSERT_TRUE(RunUpdate());
  ASSERT_EQ(sequence->errors.size(), 1u);
  EXPECT_EQ(sequence->errors[0],
            "游戏资源加载失败，请重试\nLoad url error:" + CdnRootUrl() + "/versionConfig.json?ver=" +
                sequence->errors[0].substr(sequence->errors[0].find("?ver=") + 5));
  EXPECT_EQ(server->RequestCount("/game/android/versionConfig.json"), 3u);
  EXPECT_EQ(update().state()._cdnUrlIndex, 1);
  EXPECT_TRUE(update().fatalError());
  EXPECT_TRUE(LoggedContaining("Try again Link url : "));
  // The data folder is still the package's and usable next time.
  server->ClearFaults();
  StartEngine();
  ASSERT_TRUE(RunUpdate());
  EXPECT_TRUE(sequence->finished);
}

TEST_F(UpdateCheckTest, OfTwoCdnsTheWorkingOneServesEverything) {
  PublishTwoVersions();
  // The first CDN refuses connections (a port nobody listens on).
  std::string dead;
  {
    tessera::testing::TestServer closed({});
    dead = closed.BaseUrl();
  }
  WriteStaticConfig({dead, CdnUrl()});
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished) << (sequence->errors.empty() ? "" : sequence->errors[0]);
  EXPECT_EQ(update().state()._cdnUrlRoot, CdnRootUrl());
  EXPECT_EQ(update().state()._cdnUrls.size(), 2u);
  EXPECT_EQ(SavedResConfig()->Version, 2);
}

TEST_F(UpdateCheckTest, StaticConfigurationErrorsAreNotFatal) {
  PublishTwoVersions();
  fs::remove(cdn() / "servers" / "staticconfig.txt");
  // RunUpdate returns true because the sequence ended, not because it succeeded; a static
  // configuration error ends it too.
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->staticConfigError);
  EXPECT_TRUE(sequence->staticConfigError->ends_with("加载出错，请重试")) << *sequence->staticConfigError;
  // This error is kept apart from the fatal ones: it is reported in staticConfigError and leaves
  // the fatal flag unset.
  EXPECT_FALSE(update().fatalError());

  // A page that is no configuration.
  WriteFileBytes(cdn() / "servers" / "staticconfig.txt", std::vector<uint8_t>{'[', '1'});
  StartEngine();
  ASSERT_TRUE(RunUpdate());
  EXPECT_EQ(sequence->staticConfigError, "加载游戏配置信息失败");
}

TEST_F(UpdateCheckTest, SameVersionMakesNoPlanEvenWithFilesDeletedByHand) {
  PublishTwoVersions();
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished);
  // DownloadedFiles returns a finished list, so deleting inside the loop can't disturb a directory
  // walk.
  for (const std::string& file : DownloadedFiles()) fs::remove(data / "gameres" / file);
  server->ClearLog();
  StartEngine();
  ASSERT_TRUE(RunUpdate());
  EXPECT_TRUE(sequence->finished);
  // The files stay missing. The saved version equals the manifest's, so the run ends without
  // comparing files, and the zero count below shows that the newest configuration isn't even
  // requested.
  EXPECT_TRUE(DownloadedFiles().empty());
  EXPECT_EQ(server->RequestCount("/game/android/resconfig/resConfig_2.jz"), 0u);
}

TEST_F(UpdateCheckTest, ANewPackageDiscardsEverythingDownloadedForTheOldOne) {
  PublishTwoVersions();
  ASSERT_TRUE(RunUpdate());
  ASSERT_FALSE(DownloadedFiles().empty());
  // A reinstalled package of a lower version with another build time.
  auto config = ResConfig::ReadFile(ReadFileBytes(package / "resConfig.jz"), true).value();
  // Publish stamps build time 1000, so 2000 marks another package. Its version stays 1, below the
  // saved version 2, so the build time must decide here and not a higher version.
  config.BuildTime = 2000;
  config.SaveFile(package / "resConfig.jz", true);
  StartEngine();
  bool checked = false;
  // Calls the reconciling step alone. A full RunUpdate would go on to download version 2 again and
  // hide the emptied folder.
  update().StartCheckOutGameRes([&](bool needRestart) {
    EXPECT_FALSE(needRestart);
    checked = true;
  });
  ASSERT_TRUE(Pump([&] { return checked; }));
  EXPECT_TRUE(Logged("包内资源更新,清空包外资源,重新拷贝包内resConfig到包外!!!!"));
  EXPECT_TRUE(DownloadedFiles().empty());
  EXPECT_FALSE(fs::exists(data / "script"));
  // Both values come from the package's configuration, which has replaced the saved one of version
  // 2.
  EXPECT_EQ(SavedResConfig()->BuildTime, 2000);
  EXPECT_EQ(SavedResConfig()->Version, 1);
}

TEST_F(UpdateCheckTest, APlanWithOnlyRemovalsDeletesAndStillEndsTheBatch) {
  // Resource a changes in version 2 and is gone in version 3, while b never changes. Going from 2
  // to 3 therefore has one removal and no download.
  Publish(1, {.resources = {{"a", Content(10, 1)}, {"b", Content(10, 2)}}, .scripts = {{"main.lua", "return 1"}}});
  MakePackage(1);
  Publish(2, {.resources = {{"a", Content(10, 3)}, {"b", Content(10, 2)}}, .scripts = {{"main.lua", "return 1"}}});
  Publish(3, {.resources = {{"b", Content(10, 2)}}, .scripts = {{"main.lua", "return 1"}}});
  WriteStaticConfig({CdnUrl()});
  // To version 2 first: a is downloaded.
  fs::copy_file(cdn() / "resconfig" / "resConfig_3.jz", root / "v3.jz");
  // Publishing version 3 last left the manifest naming it. That manifest is set aside so that the
  // first run can be sent to version 2.
  fs::copy_file(cdn() / "versionConfig.json", root / "v3.json");
  auto v2 = VersionConfig::Parse(R"({"resVersion": 2})").value();
  v2.SaveFile(cdn() / "versionConfig.json");
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished);
  ASSERT_EQ(DownloadedFiles().size(), 1u);
  // Then version 3 only removes a.
  fs::copy_file(root / "v3.json", cdn() / "versionConfig.json", fs::copy_options::overwrite_existing);
  // The engine is started explicitly because the callback below has to be set on the new
  // AssetUpdate. RunUpdate then keeps this engine instead of making another.
  StartEngine();
  bool ended = false;
  update().OnFinishResUpdate = [&] { ended = true; };
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished);
  // The end of the batch must be announced even when nothing was downloaded, or a caller waiting
  // for it would hang.
  EXPECT_TRUE(ended);
  EXPECT_TRUE(DownloadedFiles().empty());
  EXPECT_EQ(SavedResConfig()->Version, 3);
  EXPECT_FALSE(SavedResConfig()->GetResInfo("a"));
}

TEST_F(UpdateCheckTest, OffWifiThePlanIsAskedWithTheManifestsSizeRatio) {
  Publish(1, {.resources = {{"a", Content(10, 1)}}, .scripts = {{"main.lua", "return 1"}}});
  MakePackage(1);
  Publish(2, {.resources = {{"a", Content(2 * 1572864, 2)}}, .scripts = {{"main.lua", "return 1"}}, .resSize = 2});
  WriteStaticConfig({CdnUrl()});
  host.networkType = [] { return std::optional<std::string>("4G"); };
  std::vector<std::string> asked;
  bool pressOk = false;
  host.showDialog = [&](const std::string& message, UpdateHost::Handler ok, UpdateHost::Handler cancel, DialogPivot pivot,
                        const std::string& okLabel, const std::string& cancelLabel) {
    asked.push_back(message + "|" + okLabel + "|" + cancelLabel);
    EXPECT_EQ(pivot, DialogPivot::Left);
    (pressOk ? ok : cancel)();
  };
  ASSERT_TRUE(RunUpdate());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "有1.5 MB的资源需要更新， 是否进行更新|更新|退出");
  EXPECT_EQ(sequence->errors, std::vector<std::string>{""});  // declined: the launcher quits
  EXPECT_TRUE(DownloadedFiles().empty());

  pressOk = true;
  StartEngine();
  ASSERT_TRUE(RunUpdate());
  EXPECT_TRUE(sequence->finished);
  EXPECT_TRUE(update().state()._requestUpdateFlag);
  EXPECT_EQ(DownloadedFiles().size(), 1u);
  EXPECT_EQ(update().state().AutoUpgrade, AutoUpgradeType::NONE);
}

// Documents that arrive but cannot be read stop the update with the Part's
// message and leave the data folder as it was.
TEST_F(UpdateCheckTest, UnreadableDocumentsAreFatalWithTheirMessages) {
  PublishTwoVersions();
  std::vector<uint8_t> goodManifest = ReadFileBytes(cdn() / "versionConfig.json");
  std::vector<uint8_t> goodConfig = ReadFileBytes(cdn() / "resconfig" / "resConfig_2.jz");
  std::vector<uint8_t> goodPackage = ReadFileBytes(package / "resConfig.jz");
  std::vector<uint8_t> junk = {'n', 'o', 'p', 'e'};
  struct Case {
    const char* what;
    fs::path file;
    std::string message;
  } cases[] = {
      {"version manifest", cdn() / "versionConfig.json", "VersionConfig is null"},
      {"newest configuration", cdn() / "resconfig" / "resConfig_2.jz",
       "Fetch resConfig is null: " + ResConfig::ReadFile(junk, true).error()},
      {"package configuration", package / "resConfig.jz", "包内资源配置信息丢失"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(cdn() / "versionConfig.json", goodManifest);
    WriteFileBytes(cdn() / "resconfig" / "resConfig_2.jz", goodConfig);
    WriteFileBytes(package / "resConfig.jz", goodPackage);
    WriteFileBytes(c.file, junk);
    StopEngine();
    fs::remove_all(data);
    ASSERT_TRUE(RunUpdate());
    EXPECT_EQ(sequence->errors, std::vector<std::string>{c.message});
    EXPECT_TRUE(update().fatalError());
    EXPECT_TRUE(DownloadedFiles().empty());
  }
}

// An older configuration served under the newer one's name (its signature
// is as valid as ever) would take the installation back and delete every
// downloaded file: it is refused before anything changes.
TEST_F(UpdateCheckTest, AnOlderConfigurationUnderTheNewerNameIsRefusedBeforeAnythingChanges) {
  PublishTwoVersions();
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished);
  Publish(3, {.resources = {{"ui/a", Content(3000, 1)}, {"ui/b", Content(5200, 4)}, {"d", Content(7100, 7)},
                            {"e/big", Content(20000, 6)}},
              .scripts = {{"main.lua", "return 3"}, {"ui/login.lua", "return 'login'"}},
              .zipped = {"e/big"}});
  fs::copy_file(cdn() / "resconfig" / "resConfig_1.jz", cdn() / "resconfig" / "resConfig_3.jz",
                fs::copy_options::overwrite_existing);
  std::vector<std::string> before = DownloadedFiles();
  StopEngine();
  ASSERT_TRUE(RunUpdate());
  EXPECT_EQ(sequence->errors, std::vector<std::string>{"Fetch resConfig: " + CdnRootUrl() +
                                                       "/resconfig/resConfig_3.jz holds version 1"});
  EXPECT_EQ(DownloadedFiles(), before);
  EXPECT_EQ(SavedResConfig()->Version, 2);
}

// Documents are capped at the settings' size: an endless or huge answer
// fails the attempts instead of filling memory. The static configuration
// (fetched by the HTTP controller) and the version manifest (by the update
// fetcher) are each held to it.
TEST_F(UpdateCheckTest, ADocumentBeyondTheSizeLimitFailsItsAttempts) {
  PublishTwoVersions();
  const auto staticConfigBytes = fs::file_size(cdn() / "servers" / "staticconfig.txt");
  ASSERT_GT(fs::file_size(cdn() / "versionConfig.json"), staticConfigBytes);

  settings.maxDocumentBytes = staticConfigBytes - 1;
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->staticConfigError);
  EXPECT_NE(sequence->staticConfigError->find(server->BaseUrl() + "/game/android/servers/staticconfig.txt"),
            std::string::npos)
      << *sequence->staticConfigError;
  EXPECT_TRUE(sequence->errors.empty());
  EXPECT_TRUE(LoggedContaining("response larger than " + std::to_string(staticConfigBytes - 1) + " bytes"));

  // Exactly its size passes; the larger manifest then fails.
  StopEngine();
  ClearLog();
  settings.maxDocumentBytes = staticConfigBytes;
  ASSERT_TRUE(RunUpdate());
  EXPECT_FALSE(sequence->staticConfigError) << *sequence->staticConfigError;
  ASSERT_EQ(sequence->errors.size(), 1u);
  EXPECT_NE(sequence->errors[0].find("Load url error:" + CdnRootUrl() + "/versionConfig.json"), std::string::npos)
      << sequence->errors[0];
  EXPECT_TRUE(LoggedContaining("response larger than " + std::to_string(staticConfigBytes) + " bytes"));
}

TEST_F(UpdateCheckTest, APackageOnlyStartCopiesTheConfigurationAndTheScript) {
  PublishTwoVersions();
  StartEngine();
  bool done = false;
  update().StartLoadPackageGameConfig([&] { done = true; });
  ASSERT_TRUE(Pump([&] { return done; }));
  EXPECT_EQ(ReadFileBytes(data / "resConfig.jz"), ReadFileBytes(package / "resConfig.jz"));
  EXPECT_EQ(ReadFileBytes(data / "script"), ReadFileBytes(package / "script"));
  EXPECT_EQ(update().state()._curResConfig->Version, 1);

  // Without a package configuration it is fatal with the address.
  StopEngine();
  fs::remove_all(data);
  fs::remove(package / "resConfig.jz");
  StartEngine();
  std::vector<std::string> errors;
  update().SetLogHanlder({}, [&](const std::string& text) { errors.push_back(text); });
  update().StartLoadPackageGameConfig([&] { ADD_FAILURE() << "finished without a configuration"; });
  ASSERT_TRUE(Pump([&] { return !errors.empty(); }));
  EXPECT_TRUE(errors[0].starts_with("Load url:file://" + (package / "resConfig.jz").string() + "\nerror:"))
      << errors[0];
}

TEST_F(UpdateCheckTest, RepairCleansTheDataFolderAtQuitAndPauseSavesARunningDownload) {
  PublishTwoVersions();
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished);
  fs::create_directories(data / "BackupDll");
  WriteFileBytes(data / "dllVersion.json", std::vector<uint8_t>{'{', '}'});
  update().MarkCleanUpResFlag();
  StopEngine();  // quits
  for (const char* gone : {"script", "resConfig.jz", "gameres", "dllVersion.json", "BackupDll"}) {
    EXPECT_FALSE(fs::exists(data / gone)) << gone;
  }
  EXPECT_TRUE(LoggedContaining("GameResource:Remove GameRes Folder: "));
  EXPECT_TRUE(Logged("GameResource:Clean Cache False"));
  EXPECT_FALSE(AssetUpdate::_cleanUpResFlag);

  // A pause during the batch saves what has arrived so far. The big file's
  // first answer is held until released, so the batch is still running when
  // the first of the others has arrived, however quickly they come; the
  // released answer fails and the retry brings the file.
  server->SetFault(ResPath("e/big", 2), tessera::testing::Fault{.delay = std::chrono::minutes(10), .times = 1});
  StartEngine();
  sequence.emplace(update());
  sequence->Start();
  ASSERT_TRUE(Pump([&] { return update().state()._finishedCount >= 1; }));
  ASSERT_TRUE(update().state().isDownloadAsset);
  engine->SetApplicationPaused(true);
  auto saved = SavedResConfig();
  ASSERT_TRUE(saved);
  size_t recorded = 0;
  for (const ResInfo& entry : saved->Manifest) recorded += !entry.isPackageRes;
  EXPECT_GE(recorded, 1u);
  EXPECT_EQ(saved->Version, 1);
  engine->SetApplicationPaused(false);
  server->ReleaseStalls();
  ASSERT_TRUE(Pump([&] { return sequence->ended(); }));
  EXPECT_TRUE(sequence->finished);
}

// The value is bytes / ratio / 1048576: 20971520 with ratio 2 gives 10, shown without decimals.
// 10485 bytes are about 0.009999 MB and must appear as 0.01, so the value is rounded and not cut
// off.
TEST(FormatBytesTest, MegabytesWithAtMostTwoDecimals) {
  struct Case {
    int64_t bytes;
    float ratio;
    const char* text;
  } cases[] = {{1572864, 1, "1.5 MB"}, {20971520, 2, "10 MB"}, {0, 1, "0 MB"}, {1048576 / 3, 1, "0.33 MB"},
               {10485, 1, "0.01 MB"}};
  for (const Case& c : cases) EXPECT_EQ(AssetUpdate::FormatBytes(c.bytes, c.ratio), c.text) << c.bytes;
}

TEST_F(UpdateCheckTest, PhonesCheckTheFreeSpaceBeforeTheBatch) {
  PublishTwoVersions();
  host.isMobile = [] { return true; };
  // One KiB is less than ui/b alone needs with its 5200 bytes, so the check must fail.
  host.availableStorageKiB = [] { return int64_t(1); };
  ASSERT_TRUE(RunUpdate());
  ASSERT_EQ(sequence->errors.size(), 1u);
  // The amount needed follows this prefix and isn't compared.
  EXPECT_TRUE(sequence->errors[0].starts_with("当前剩余手机空间不足，需要")) << sequence->errors[0];
  EXPECT_TRUE(DownloadedFiles().empty());
}

}  // namespace
}  // namespace tessera::update_test
