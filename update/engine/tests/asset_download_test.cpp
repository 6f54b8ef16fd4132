// The batch download against a loopback CDN: five transfers at most,
// retries two seconds apart on the engine clock, MD5 checks, zipped files
// unpacked, each finished file recorded at once, and the batch ending after
// its last transfer even when one of them failed.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "io/file_io.h"
#include "io/md5_hashing.h"
#include "update/engine/tests/update_fixture.h"

namespace tessera::update_test {
namespace {

constexpr int kFiles = 12;

class AssetDownloadTest : public UpdateFixture {
 protected:
  // Version 1 holds one file; version 2 adds kFiles files, "f/3" zipped.
  void PublishBatch(size_t fileSize = 4000) {
    Publish(1, {.resources = {{"base", Content(100, 1)}}, .scripts = {{"main.lua", "return 1"}}});
    MakePackage(1);
    Version v2{.resources = {{"base", Content(100, 1)}}, .scripts = {{"main.lua", "return 1"}}, .zipped = {"f/3"}};
    for (int i = 0; i < kFiles; ++i) v2.resources["f/" + std::to_string(i)] = Content(fileSize, 10 + i);
    Publish(2, v2);
    WriteStaticConfig({CdnUrl()});
  }

  std::string Path(const std::string& name) { return ResPath(name, 2); }

  // Replaces a published file and its MD5 and size in the CDN configuration
  // (a publisher's mistake the client cannot tell from a good file).
  void ReplaceCdnFile(const std::string& name, std::vector<uint8_t> bytes) {
    fs::path configPath = cdn() / "resconfig" / "resConfig_2.jz";
    ResConfig config = ResConfig::ReadFile(ReadFileBytes(configPath), true).value();
    ResInfo* entry = config.Manifest.Find(name);
    ASSERT_TRUE(entry);
    WriteFileBytes(entry->GetRemotePath((cdn() / "res").string()), bytes);
    entry->MD5 = MD5Hashing::HashBytes(bytes);
    entry->size = int64_t(bytes.size());
    config.SaveFile(configPath, true);
  }

  // Runs the update from a fresh data folder.
  void RunFresh(float frameSeconds = 0.1f) {
    StopEngine();
    fs::remove_all(data);
    server->ClearLog();
    ClearLog();
    ASSERT_TRUE(RunUpdate(frameSeconds));
  }

  size_t ResRequests() {
    size_t count = 0;
    for (const auto& request : server->RequestLog()) count += request.path.starts_with("/game/android/res/");
    return count;
  }
};

TEST_F(AssetDownloadTest, FiveTransfersAtMostEachFileRecordedAsItArrives) {
  PublishBatch();
  // Slow answers, so that transfers overlap.
  server->SetFault("*", tessera::testing::Fault{.delay = std::chrono::milliseconds(60)});
  StartEngine();
  sequence.emplace(update());
  sequence->Start();
  int maxInFlight = 0;
  bool sawPartial = false;
  ASSERT_TRUE(Pump([&] {
    AssetUpdate& u = update();
    maxInFlight = std::max(maxInFlight, u.transfersInFlight());
    if (u.state()._finishedCount > 0 && u.state()._finishedCount < kFiles && u.state().isDownloadAsset) {
      // Every ended file is already in the configuration as downloaded.
      int recorded = 0;
      for (const ResInfo& entry : u.state()._curResConfig->Manifest) recorded += !entry.isPackageRes;
      EXPECT_EQ(recorded, u.state()._finishedCount);
      sawPartial = true;
    }
    return sequence->ended();
  }));
  ASSERT_TRUE(sequence->finished);
  EXPECT_EQ(maxInFlight, AssetUpdate::MAX_DOWNLOADCOUNT);
  EXPECT_TRUE(sawPartial);
  EXPECT_EQ(DownloadedFiles().size(), size_t(kFiles));
  // Progress once per frame after the first, counting ended files.
  bool progress = false;
  for (const std::string& tip : sequence->tips) progress |= tip.starts_with("下载资源中，剩余") && tip.ends_with("/12)");
  EXPECT_TRUE(progress);
  EXPECT_TRUE(LoggedContaining("下载更新资源总耗时:00:00:"));
  // The zipped file arrived as an archive and was stored unpacked.
  EXPECT_TRUE(Path("f/3").ends_with(".zip"));
  auto saved = SavedResConfig();
  EXPECT_EQ(ReadFileBytes(saved->GetResInfo("f/3")->GetABPath((data / "gameres").string())),
            ReadFileBytes(root / "src" / "v2" / "f" / "3"));
}

TEST_F(AssetDownloadTest, ThreeAttemptsTwoSecondsApartOnTheEngineClock) {
  PublishBatch();
  std::string path = Path("f/5");
  server->SetFault(path, tessera::testing::Fault{.dropAfter = 10, .times = 2});
  StartEngine();
  sequence.emplace(update());
  sequence->Start();
  std::vector<double> arrivals;
  // Short frames: a transfer that waits for a busy machine's server costs
  // little engine time, so only the retry pauses add up.
  ASSERT_TRUE(Pump(
      [&] {
        while (server->RequestCount(path) > arrivals.size()) arrivals.push_back(engine->time().unscaledTime());
        return sequence->ended();
      },
      0.02f));
  ASSERT_TRUE(sequence->finished) << (sequence->errors.empty() ? "" : sequence->errors[0]);
  ASSERT_EQ(arrivals.size(), 3u);
  EXPECT_GE(arrivals[1] - arrivals[0], 2.0);
  EXPECT_GE(arrivals[2] - arrivals[1], 2.0);
  EXPECT_LE(arrivals[2] - arrivals[0], 5.0);
  EXPECT_TRUE(Logged("Try again Link url : " + CdnRootUrl() + path.substr(13) + " , time : 1"));
  EXPECT_TRUE(Logged("Try again Link url : " + CdnRootUrl() + path.substr(13) + " , time : 2"));
}

TEST_F(AssetDownloadTest, AStalledTransferIsGivenUpAndRetried) {
  settings.stallSeconds = 5;
  PublishBatch();
  std::string path = Path("f/2");
  server->SetFault(path, tessera::testing::Fault{.stallAfter = 100, .times = 1});
  RunFresh(0.5f);  // long frames: the stall time-out runs on the engine clock
  ASSERT_TRUE(sequence->finished) << (sequence->errors.empty() ? "" : sequence->errors[0]);
  EXPECT_EQ(server->RequestCount(path), 2u);
  EXPECT_TRUE(LoggedContaining("no data for 5 s"));
  server->ReleaseStalls();
}

// A trickle is given up like silence: fewer bytes than the minimum rate
// over the window fail the attempt (the window runs on the engine clock).
TEST_F(AssetDownloadTest, ATrickleBelowTheMinimumRateIsGivenUpAndRetried) {
  settings.stallSeconds = 1000;  // silence alone would wait that long
  settings.minBytesPerSecond = UpdateSettings{}.minBytesPerSecond;
  PublishBatch();
  std::string path = Path("f/2");
  server->SetFault(path, tessera::testing::Fault{.stallAfter = 100, .times = 1});
  RunFresh(0.5f);
  ASSERT_TRUE(sequence->finished) << (sequence->errors.empty() ? "" : sequence->errors[0]);
  EXPECT_EQ(server->RequestCount(path), 2u);
  EXPECT_TRUE(LoggedContaining("less than 4096 bytes/s over 30 s"));
  server->ReleaseStalls();
}

// A body past its first megabyte is digested beside the transfer: the
// digest still covers every byte, whichever part a fault changes.
TEST_F(AssetDownloadTest, ALargeFileIsDigestedWholeAsItArrives) {
  Publish(1, {.resources = {{"base", Content(100, 1)}}, .scripts = {{"main.lua", "return 1"}}});
  MakePackage(1);
  const std::string big = Content(size_t(3) << 20, 7);
  Publish(2, {.resources = {{"base", Content(100, 1)}, {"big", big}}, .scripts = {{"main.lua", "return 1"}}});
  WriteStaticConfig({CdnUrl()});
  struct Case {
    const char* what;
    std::optional<size_t> corruptFrom;
  } cases[] = {{"intact", std::nullopt}, {"changed past the first megabyte", size_t(5) << 19}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server->SetFault(Path("big"), tessera::testing::Fault{.corruptFrom = c.corruptFrom});
    RunFresh();
    if (!c.corruptFrom) {
      ASSERT_TRUE(sequence->finished) << (sequence->errors.empty() ? "" : sequence->errors[0]);
      auto saved = SavedResConfig();
      ASSERT_TRUE(saved);
      const ResInfo* entry = saved->GetResInfo("big");
      ASSERT_TRUE(entry);
      EXPECT_EQ(ReadFileBytes(entry->GetABPath((data / "gameres").string())), std::vector<uint8_t>(big.begin(), big.end()));
    } else {
      ASSERT_EQ(sequence->errors.size(), 1u);
      EXPECT_TRUE(sequence->errors[0].starts_with("url:" + CdnRootUrl() + Path("big").substr(13) + " MD5值不匹配\n"))
          << sequence->errors[0];
      EXPECT_TRUE(DownloadedFiles().empty());
    }
  }
}

// A name longer than the file system takes ends as a save error of its file
// at once, like any file that cannot be written.
TEST_F(AssetDownloadTest, ANameTooLongForTheFileSystemIsASaveError) {
  PublishBatch();
  fs::path configPath = cdn() / "resconfig" / "resConfig_2.jz";
  ResConfig config = ResConfig::ReadFile(ReadFileBytes(configPath), true).value();
  ResInfo entry = *config.Manifest.Find("f/1");
  std::string name;
  for (int i = 0; i < 500; ++i) name += "folder_" + std::to_string(i) + "/";
  entry.bundleName = ResText(name + "file");
  config.Manifest.Set(entry);
  config.SaveFile(configPath, true);
  RunFresh();
  ASSERT_EQ(sequence->errors.size(), 1u);
  EXPECT_TRUE(sequence->errors[0].starts_with("Save Asset Error: " + (data / "gameres").string() + "/folder_0/"))
      << sequence->errors[0].substr(0, 200);
  EXPECT_EQ(DownloadedFiles().size(), size_t(kFiles));
}

// Each fault ends the batch with the message, after every other transfer
// ended; the files that arrived are kept, and the next start fetches only
// the failed one.
TEST_F(AssetDownloadTest, AFatalFileEndsTheBatchAfterTheOthersAndLosesNothing) {
  PublishBatch();
  std::string bad = "f/7";
  std::string path = Path(bad);
  std::string url = CdnRootUrl() + path.substr(13);
  struct Case {
    const char* what;
    tessera::testing::Fault fault;
    std::string message;
    size_t requests;
  } cases[] = {
      {"wrong MD5", tessera::testing::Fault{.corruptFrom = 0}, "url:" + url + " MD5值不匹配\n", 1},
      {"HTML page", tessera::testing::Fault{.htmlPage = true}, "Load url error:" + url, 1},
      {"failing", tessera::testing::Fault{.status = 503}, "Load url error:" + url, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server->SetFault(path, c.fault);
    bool endEvent = false;
    StopEngine();
    fs::remove_all(data);
    server->ClearLog();
    StartEngine();
    update().OnFinishResUpdate = [&] { endEvent = true; };
    ASSERT_TRUE(RunUpdate());
    EXPECT_FALSE(sequence->finished);
    ASSERT_EQ(sequence->errors.size(), 1u);
    EXPECT_TRUE(sequence->errors[0].starts_with(c.message)) << sequence->errors[0];
    EXPECT_EQ(server->RequestCount(path), c.requests);
    EXPECT_TRUE(endEvent);
    EXPECT_EQ(update().state()._finishedCount, kFiles);
    EXPECT_EQ(update().state()._downloadingCount, 0);
    // The others are stored and saved; the version stays the old one.
    auto saved = SavedResConfig();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Version, 1);
    EXPECT_EQ(DownloadedFiles().size(), size_t(kFiles - 1));
    ASSERT_TRUE(saved->GetResInfo("f/0"));
    EXPECT_FALSE(saved->GetResInfo("f/0")->isPackageRes);
    EXPECT_FALSE(saved->GetResInfo(bad));

    server->ClearFaults();
    server->ClearLog();
    StartEngine();
    ASSERT_TRUE(RunUpdate());
    EXPECT_TRUE(sequence->finished);
    EXPECT_EQ(ResRequests(), 1u);
    EXPECT_EQ(server->RequestCount(path), 1u);
    EXPECT_EQ(SavedResConfig()->Version, 2);
  }
}

TEST_F(AssetDownloadTest, ATruncatedZipIsAnExtractionErrorAndLeavesNoFile) {
  PublishBatch();
  std::vector<uint8_t> archive = ReadFileBytes(cdn().string() + Path("f/3").substr(13));
  archive.resize(archive.size() / 2);
  ReplaceCdnFile("f/3", archive);
  RunFresh();
  ASSERT_EQ(sequence->errors.size(), 1u);
  EXPECT_TRUE(sequence->errors[0].starts_with("ZipExtract url:" + CdnRootUrl() + Path("f/3").substr(13) + " error:"))
      << sequence->errors[0];
  auto files = DownloadedFiles();
  EXPECT_EQ(files.size(), size_t(kFiles - 1));
  for (const std::string& file : files) EXPECT_FALSE(file.starts_with("f/3_")) << file;
}

// Archives are extracted piece by piece into the file, never beyond the
// configured unpacked size: a small archive cannot fill the disk.
TEST_F(AssetDownloadTest, AZipEntryBeyondTheUnpackedLimitIsAnExtractionError) {
  settings.maxUnpackedBytes = 1000;  // the entry holds 4000 bytes
  PublishBatch();
  RunFresh();
  ASSERT_EQ(sequence->errors.size(), 1u);
  EXPECT_TRUE(sequence->errors[0].starts_with("ZipExtract url:" + CdnRootUrl() + Path("f/3").substr(13) + " error:"))
      << sequence->errors[0];
  EXPECT_NE(sequence->errors[0].find("larger than the allowed 1000 bytes"), std::string::npos) << sequence->errors[0];
  for (const std::string& file : DownloadedFiles()) EXPECT_FALSE(file.starts_with("f/3_")) << file;
}

// A body longer than the configuration says fails each attempt as it passes
// the size, instead of filling memory or disk with whatever the CDN sends.
TEST_F(AssetDownloadTest, ABodyBeyondItsConfiguredSizeFailsTheAttempts) {
  PublishBatch();
  fs::path configPath = cdn() / "resconfig" / "resConfig_2.jz";
  ResConfig config = ResConfig::ReadFile(ReadFileBytes(configPath), true).value();
  config.Manifest.Find("f/1")->size = 1000;  // the file holds 4000 bytes
  config.SaveFile(configPath, true);
  RunFresh();
  ASSERT_EQ(sequence->errors.size(), 1u);
  EXPECT_EQ(sequence->errors[0], "Load url error:" + CdnRootUrl() + Path("f/1").substr(13));
  EXPECT_EQ(server->RequestCount(Path("f/1")), 3u);
  for (const std::string& file : DownloadedFiles()) EXPECT_FALSE(file.starts_with("f/1_")) << file;
}

TEST_F(AssetDownloadTest, AnEntryWithoutMd5IsStoredUnchecked) {
  PublishBatch();
  fs::path configPath = cdn() / "resconfig" / "resConfig_2.jz";
  ResConfig config = ResConfig::ReadFile(ReadFileBytes(configPath), true).value();
  config.Manifest.Find("f/1")->MD5 = "";
  config.SaveFile(configPath, true);
  server->SetFault(Path("f/1"), tessera::testing::Fault{.corruptFrom = 0});
  RunFresh();
  EXPECT_TRUE(sequence->finished);
  EXPECT_EQ(DownloadedFiles().size(), size_t(kFiles));
}

// The data folder on a small file system that the update would overfill:
// the room is measured there before any file is fetched.
TEST_F(AssetDownloadTest, AFullDiskIsAClearErrorAndTheNextStartGoesOn) {
  if (auto why = MountSmallDataFolder("256k")) GTEST_SKIP() << *why;
  PublishBatch(40000);  // 480 kB of files for 256 kB of room
  ASSERT_TRUE(RunUpdate());
  ASSERT_EQ(sequence->errors.size(), 1u);
  EXPECT_TRUE(sequence->errors[0].starts_with("当前剩余手机空间不足，需要")) << sequence->errors[0];
  EXPECT_TRUE(Logged(sequence->errors[0]));
  EXPECT_EQ(ResRequests(), 0u);
  EXPECT_EQ(SavedResConfig()->Version, 1);
  StopEngine();
  // Whatever was saved is whole, and with room the next start completes.
  ASSERT_EQ(::mount("tmpfs", data.c_str(), "tmpfs", MS_REMOUNT, "size=4m"), 0) << std::strerror(errno);
  auto saved = SavedResConfig();
  ASSERT_TRUE(saved);
  size_t kept = DownloadedFiles().size();
  server->ClearLog();
  ASSERT_TRUE(RunUpdate());
  EXPECT_TRUE(sequence->finished) << (sequence->errors.empty() ? "" : sequence->errors[0]);
  EXPECT_EQ(ResRequests(), size_t(kFiles) - kept);
  EXPECT_EQ(SavedResConfig()->Version, 2);
}

// The older request form used by cloud-file downloads.
TEST_F(AssetDownloadTest, LoadFileByWwwTreatsErrorStatusesAsFailuresAndPagesOnlyAsText) {
  WriteFileBytes(cdn() / "page.html", std::vector<uint8_t>{'<', 'h', 't', 'm', 'l', '>'});
  StartEngine();
  std::vector<std::string> results;
  auto finish = [&](FetchResult& r) { results.push_back("ok:" + r.text()); };
  auto error = [&](const std::string& e) { results.push_back("error:" + e); };
  std::string page = CdnRootUrl() + "/page.html", missing = CdnRootUrl() + "/missing";
  update().LoadFileByWWW("", finish, error);
  update().LoadFileByWWW(page, finish, error, 3, 2, false);
  update().LoadFileByWWW(page, finish, error, 3, 2, true);
  update().LoadFileByWWW(missing, finish, error, 2, 2, false);
  ASSERT_TRUE(Pump([&] { return results.size() == 4; }));
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results, (std::vector<std::string>{"error:Load url error:" + missing,
                                               "error:Load url error:" + page, "error:LoadFileByWWW:url is null", "ok:<html>"}));
  EXPECT_EQ(server->RequestCount("/game/android/missing"), 2u);
  EXPECT_FALSE(Logged("DownloadWithRetry  " + page));
}

}  // namespace
}  // namespace tessera::update_test
