// Deferred resources of a reduced package: the question, background
// fetches when the asset loader asks for a missing bundle, the blocking
// fetch of immediate loads, the periodic saves and the end of the reduction.

#include <gtest/gtest.h>

#include "io/file_io.h"
#include "update/engine/kept_partial.h"
#include "update/engine/tests/update_fixture.h"
#include "update/mini_res_config.h"

namespace tessera::update_test {
namespace {

// Installs version 1 with some resources missing from the package, runs the launch, then queues
// names on AssetUpdate and checks the request counts, the released bundles and the saved files.
// InstallReduced has to come before Launch, because Launch runs the update on that package and
// hooks the bundle loader, so that released requests land in `enqueued`. The background tests pump
// the engine until `enqueued` shows the release, and only then look at the state. ValidateMiniRes
// answers true while a resource or one of its dependencies is still missing, so a successful fetch
// turns it false.
class MiniResTest : public UpdateFixture {
 protected:
  // Version 1 with `deferred` resources "m/0".. left out of the package;
  // "ui/a" and "ui/b" share the deferred dependency "m/0", and "m/1" is zipped.
  void InstallReduced(int deferred, size_t lastSize = 0) {
    Version v1{.resources = {{"ui/a", Content(500, 1)}, {"ui/b", Content(600, 2)}},
               .scripts = {{"main.lua", "return 1"}},
               .zipped = {"m/1"}};
    std::vector<std::string> leftOut;
    for (int i = 0; i < deferred; ++i) {
      std::string name = "m/" + std::to_string(i);
      // Only the last deferred resource takes lastSize, and zero means no override:
      // InstallReduced(3, 400000) gives m/0 300 bytes, m/1 301 bytes and m/2 400000 bytes. The
      // second argument of Content differs per index, so that no two deferred files are meant to
      // be alike.
      v1.resources[name] = Content(i + 1 == deferred && lastSize ? lastSize : 300 + i, 100 + i);
      leftOut.push_back(name);
    }
    Publish(1, v1);
    MakePackage(1, leftOut);
    // The dependencies are written into the packaged config after the package is built, and the
    // published one stays without them. They need at least one deferred resource, as both point at
    // m/0.
    ResConfig config = ResConfig::ReadFile(ReadFileBytes(package / "resConfig.jz"), true).value();
    config.Manifest.Find("ui/a")->Dependencies = {"m/0"};
    config.Manifest.Find("ui/b")->Dependencies = {"m/0", "ui/a"};
    config.SaveFile(package / "resConfig.jz", true);
    WriteStaticConfig({CdnUrl()});
  }

  // The launch, answering the reduced-package question with its first or second button.
  void Launch(bool downloadNow) {
    std::vector<std::string> asked;
    host.showDialog = [&asked, downloadNow](const std::string& message, UpdateHost::Handler ok,
                                            UpdateHost::Handler cancel, DialogPivot, const std::string& okLabel,
                                            const std::string& cancelLabel) {
      asked.push_back(message + "|" + okLabel + "|" + cancelLabel);
      (downloadNow ? ok : cancel)();
    };
    // Stands in for the asset loader: a request counts as released once its name arrives here,
    // whether or not its fetch succeeded.
    host.enqueueBundle = [this](const std::string& name, int priority) {
      EXPECT_EQ(priority, 0);
      enqueued.push_back(name);
    };
    ASSERT_TRUE(RunUpdate());
    ASSERT_TRUE(sequence->finished) << (sequence->errors.empty() ? "" : sequence->errors[0]);
    // One question per launch is part of the contract. A run that should ask nothing has to call
    // RunUpdate with its own dialog handler instead of this helper.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0],
              "是否现在下载大约300m游戏资源？立即开玩，资源会在后台下载，游戏速度会变慢。|现在下载|立即开玩");
    update().OnCommonAssetsLoaded();
  }

  // Counts the resources still deferred according to the file on disk, not the state in memory.
  // The workers must be idle first, or a save still under way would be missed. An unreadable file
  // gives size_t(-1), which no expected count can equal.
  size_t SavedDeferred() {
    engine->workers().WaitIdle();
    auto mini = MiniResConfig::ReadFile(ReadFileBytes(data / "miniResConfig.jz"), true);
    return mini ? mini.value().replaceResConfig.size() : size_t(-1);
  }

  std::string Path(const std::string& name) { return ResPath(name, 1); }

  std::vector<std::string> enqueued;
};

// Both requests are queued before the engine steps, so the second one finds m/0 still missing and
// has to join the fetch already begun. The begin callback runs for each request, twice here, while
// the server sees m/0 once. One of three deferred entries is gone afterwards, which leaves 2.
TEST_F(MiniResTest, RequestsSharingAMissingDependencyFetchItOnceAndBothProceed) {
  InstallReduced(3);
  Launch(false);
  AssetUpdate& u = update();
  EXPECT_TRUE(u.state()._curResConfig->isMiniRes);
  EXPECT_EQ(u.deferredDownloads().totalSize(), u.deferredDownloads().remainingSize());
  EXPECT_GT(u.deferredDownloads().totalSize(), 0);
  EXPECT_TRUE(u.ValidateMiniRes("ui/b"));
  int begun = 0;
  u.OnMinResUpdateBegin = [&] { ++begun; };
  u.QueueMiniResDownload("ui/a");
  u.QueueMiniResDownload("ui/b");
  ASSERT_TRUE(Pump([&] { return enqueued.size() == 2; }));
  EXPECT_EQ(begun, 2);
  EXPECT_EQ(server->RequestCount(Path("m/0")), 1u);
  EXPECT_FALSE(u.ValidateMiniRes("ui/b"));
  EXPECT_EQ(u.state()._miniResConfig->replaceResConfig.size(), 2u);
  EXPECT_TRUE(u.deferredDownloads().downloading().empty());
  EXPECT_FALSE(u.state()._curResConfig->GetResInfo("m/0")->isPackageRes);
  // The fetched copy is found through the config entry, which now resolves to the download folder,
  // and is compared with the published source file.
  EXPECT_EQ(ReadFileBytes(u.state()._curResConfig->GetResInfo("m/0")->GetABPath((data / "gameres").string())),
            ReadFileBytes(root / "src" / "v1" / "m" / "0"));
}

TEST_F(MiniResTest, StateIsSavedEveryTenthAndTheLastEndsTheReduction) {
  InstallReduced(25);
  Launch(false);
  AssetUpdate& u = update();
  // Fetches one resource and waits until its own name is the latest released. Going one at a time
  // keeps the number left exact at each check of the saved file.
  auto fetch = [&](int i) {
    std::string name = "m/" + std::to_string(i);
    u.QueueMiniResDownload(name);
    ASSERT_TRUE(Pump([&] { return !enqueued.empty() && enqueued.back() == name; })) << name;
  };
  // Four fetches leave 21 in memory, but the file still holds the 25 from the launch, because a
  // save comes when the number left reaches a multiple of ten.
  for (int i = 0; i < 4; ++i) fetch(i);
  EXPECT_EQ(SavedDeferred(), 25u);
  fetch(4);
  EXPECT_EQ(SavedDeferred(), 20u);  // 20 left
  for (int i = 5; i < 15; ++i) fetch(i);
  EXPECT_EQ(SavedDeferred(), 10u);
  // After these nine only one is left, yet the file keeps saying 10. The last fetch brings the
  // number to 0, which is saved and also clears isMiniRes.
  for (int i = 15; i < 24; ++i) fetch(i);
  EXPECT_EQ(SavedDeferred(), 10u);
  fetch(24);
  EXPECT_EQ(SavedDeferred(), 0u);
  EXPECT_FALSE(SavedResConfig()->isMiniRes);
  EXPECT_FALSE(u.state().isDownloadAsset);
  EXPECT_EQ(u.deferredDownloads().remainingSize(), 0);
  // The zipped one was stored unpacked.
  EXPECT_EQ(ReadFileBytes(u.state()._curResConfig->GetResInfo("m/1")->GetABPath((data / "gameres").string())),
            ReadFileBytes(root / "src" / "v1" / "m" / "1"));
  // The next start is not a reduced one: no question.
  StartEngine();
  // Any dialog fails the test here. RunUpdate is called directly because Launch would put its own
  // handler back and insist on a question.
  host.showDialog = [](const std::string& message, UpdateHost::Handler, UpdateHost::Handler, DialogPivot,
                       const std::string&, const std::string&) { ADD_FAILURE() << message; };
  ASSERT_TRUE(RunUpdate());
  EXPECT_TRUE(sequence->finished);
}

TEST_F(MiniResTest, OffWifiNothingIsFetchedAndTheRequestGoesOnToTheLoader) {
  InstallReduced(3);
  Launch(false);
  // The network changes only after the launch, so the running update has to be handed the altered
  // host. Clearing the request log then removes the launch's own traffic, and an empty log means
  // the queueing caused none.
  host.networkType = [] { return std::optional<std::string>("4G"); };
  update().SetHost(host);
  server->ClearLog();
  update().QueueMiniResDownload("ui/a");
  // Checked without pumping: off Wi-Fi the request is passed on within the call itself. The steps
  // after it give a wrongly started fetch time to show up in the log.
  EXPECT_EQ(enqueued, std::vector<std::string>{"ui/a"});
  for (int i = 0; i < 5; ++i) engine->Step(0.1f);
  EXPECT_TRUE(server->RequestLog().empty());
  EXPECT_TRUE(update().ValidateMiniRes("ui/a"));
}

TEST_F(MiniResTest, AFailedBackgroundFetchReleasesTheRequestAndALaterOneRetries) {
  InstallReduced(3);
  Launch(false);
  // The fault is used up by one answer, so the second request gets good bytes. The failed one is
  // still released to the loader, but its resource stays deferred, which is what allows the retry.
  server->SetFault(Path("m/2"), tessera::testing::Fault{.corruptFrom = 0, .times = 1});
  update().QueueMiniResDownload("m/2");
  ASSERT_TRUE(Pump([&] { return enqueued.size() == 1; }));
  EXPECT_TRUE(LoggedContaining("MD5值不匹配"));
  EXPECT_TRUE(update().ValidateMiniRes("m/2"));
  update().QueueMiniResDownload("m/2");
  ASSERT_TRUE(Pump([&] { return enqueued.size() == 2; }));
  EXPECT_FALSE(update().ValidateMiniRes("m/2"));
}

// A background fetch cut off part way keeps what it got: each later
// attempt, in this run or after a restart, asks only for the rest.
TEST_F(MiniResTest, ADroppedBackgroundFetchContinuesFromWhatItKept) {
  constexpr size_t kSize = 400000, kDrop = 100000;
  InstallReduced(3, kSize);
  Launch(false);
  const std::string path = Path("m/2");
  // A copy, not a pointer into the config, because the entry is still used after the engine is
  // stopped and started again.
  const ResInfo entry = *update().state()._curResConfig->GetResInfo("m/2");
  // Three attempts, each cut after kDrop bytes, each continuing the last.
  server->SetFault(path, tessera::testing::Fault{.dropAfter = kDrop});
  update().QueueMiniResDownload("m/2");
  ASSERT_TRUE(Pump([&] { return enqueued.size() == 1; }));
  EXPECT_TRUE(update().ValidateMiniRes("m/2"));
  // The attempts start at 0, 100000 and 200000, so the last range begins at 2 * kDrop and 300000
  // bytes are kept when the request gives up.
  EXPECT_EQ(LastRange(path), "bytes=" + std::to_string(2 * kDrop) + "-");
  ASSERT_EQ(fs::file_size(KeptPartial::For(entry)->path), 3 * kDrop);
  server->SetFault(path, tessera::testing::Fault{});
  StopEngine();
  StartEngine();
  // The list belongs to the fixture and outlives the engine, so the name from the first run would
  // satisfy the wait below at once.
  enqueued.clear();
  Launch(false);
  server->ClearLog();
  // Taking the difference leaves out the bytes sent before the restart: 400000 - 300000 = 100000
  // are expected now.
  const uint64_t sentBefore = server->BodyBytesSent(path);
  update().QueueMiniResDownload("m/2");
  ASSERT_TRUE(Pump([&] { return enqueued.size() == 1; }));
  EXPECT_FALSE(update().ValidateMiniRes("m/2"));
  EXPECT_EQ(LastRange(path), "bytes=" + std::to_string(3 * kDrop) + "-");
  EXPECT_EQ(server->BodyBytesSent(path) - sentBefore, kSize - 3 * kDrop) << "only the rest";
  EXPECT_EQ(ReadFileBytes(entry.GetABPath((data / "gameres").string())), ReadFileBytes(root / "src" / "v1" / "m" / "2"));
  EXPECT_FALSE(fs::exists(KeptPartial::For(entry)->path));
}

// The part kept from another version of the file (a stale CDN node) is not
// joined to this one: the server's changed file is fetched whole.
TEST_F(MiniResTest, AKeptPartOfAFileThatChangedOnTheServerIsFetchedWhole) {
  constexpr size_t kSize = 400000;
  InstallReduced(3, kSize);
  Launch(false);
  const std::string path = Path("m/2");
  const ResInfo entry = *update().state()._curResConfig->GetResInfo("m/2");
  // The first 13 characters are "/game/android", which the folder returned by cdn() already stands
  // for. The rest starts with a slash and can be appended as it is.
  const fs::path served = cdn().string() + path.substr(13);
  const auto content = ReadFileBytes(served);
  // The other content has the same length as the real one, so the file size cannot tell the two
  // versions apart.
  const std::string other = Content(kSize, 8);
  WriteFileBytes(served, std::vector<uint8_t>(other.begin(), other.end()));
  server->SetFault(path, tessera::testing::Fault{.dropAfter = 1000});
  update().QueueMiniResDownload("m/2");
  ASSERT_TRUE(Pump([&] { return enqueued.size() == 1; }));
  ASSERT_TRUE(fs::exists(KeptPartial::For(entry)->path));
  server->SetFault(path, tessera::testing::Fault{});
  const auto stale = fs::last_write_time(served);
  WriteFileBytes(served, content);
  // Both writes may fall within the same second, so the time is moved on by ten seconds to make
  // the change visible even to a comparison in whole seconds.
  fs::last_write_time(served, stale + std::chrono::seconds(10));
  server->ClearLog();
  ClearLog();
  const uint64_t sentBefore = server->BodyBytesSent(path);
  update().QueueMiniResDownload("m/2");
  ASSERT_TRUE(Pump([&] { return enqueued.size() == 2; }));
  EXPECT_FALSE(update().ValidateMiniRes("m/2"));
  EXPECT_FALSE(LastRange(path).empty()) << "the kept part was not offered for continuing";
  EXPECT_EQ(server->BodyBytesSent(path) - sentBefore, kSize) << "the whole file";
  EXPECT_FALSE(LoggedContaining("Try again Link url")) << "the whole answer is taken by the first attempt";
  EXPECT_EQ(ReadFileBytes(entry.GetABPath((data / "gameres").string())), content);
}

// Nothing is pumped here: the resource has to be usable when DownloadMiniResNow returns. Loading
// ui/b brings in m/0, and m/1 is fetched on its own, so only m/2 of the three stays deferred.
TEST_F(MiniResTest, AnImmediateLoadFetchesTheResourceAndItsDeferredDependencies) {
  InstallReduced(3);
  Launch(false);
  update().DownloadMiniResNow("ui/b");
  EXPECT_FALSE(update().ValidateMiniRes("ui/b"));
  EXPECT_FALSE(update().state()._curResConfig->GetResInfo("m/0")->isPackageRes);
  update().DownloadMiniResNow("m/1");  // zipped: stored unpacked
  EXPECT_EQ(ReadFileBytes(update().state()._curResConfig->GetResInfo("m/1")->GetABPath((data / "gameres").string())),
            ReadFileBytes(root / "src" / "v1" / "m" / "1"));
  EXPECT_EQ(update().state()._miniResConfig->replaceResConfig.size(), 1u);
}

// The first button puts all three deferred files into the launch's own download, so the reduction
// is over before any bundle is requested, both in memory and on disk.
TEST_F(MiniResTest, DownloadingEverythingNowEmptiesTheDeferredListInTheBatch) {
  InstallReduced(3);
  Launch(true);
  AssetUpdate& u = update();
  EXPECT_FALSE(u.state()._curResConfig->isMiniRes);
  EXPECT_TRUE(u.state()._miniResConfig->replaceResConfig.empty());
  EXPECT_FALSE(u.ValidateMiniRes("ui/b"));
  EXPECT_EQ(DownloadedFiles().size(), 3u);
  EXPECT_FALSE(SavedResConfig()->isMiniRes);
  EXPECT_EQ(SavedDeferred(), 0u);
}

}  // namespace
}  // namespace tessera::update_test
