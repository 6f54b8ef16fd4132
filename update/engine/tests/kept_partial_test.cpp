// A download's kept part counts: the room check does not ask for its bytes
// again, and a part that is already the whole file (killed after its last
// byte, before it was stored) is stored without being fetched again.

#include <gtest/gtest.h>

#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"
#include "io/file_io.h"
#include "testing/nginx_server.h"
#include "update/engine/kept_partial.h"
#include "update/engine/tests/update_fixture.h"
#include "update/engine/update_fetcher.h"
#include "update/game_setting.h"

namespace tessera::update_test {
namespace {

struct Host : engine::Component {};

class KeptPartialTest : public UpdateFixture {
 protected:
  // The client has started once on version 1; version 2 adds one file of
  // `size` bytes.
  void PublishBig(size_t size) {
    Publish(1, {.resources = {{"base", Content(100, 1)}}, .scripts = {{"main.lua", "return 1"}}});
    MakePackage(1);
    WriteStaticConfig({CdnUrl()});
    ASSERT_TRUE(RunUpdate());
    ASSERT_TRUE(sequence->finished);
    StopEngine();
    Publish(2, {.resources = {{"base", Content(100, 1)}, {"big", Content(size, 7)}},
                .scripts = {{"main.lua", "return 1"}}});
  }

  ResInfo Big() const {
    auto config = ResConfig::ReadFile(ReadFileBytes(cdn() / "resconfig" / "resConfig_2.jz"), true).value();
    return *config.GetResInfo("big");
  }

  // Fetches "big" into its kept part the way the batch does, then leaves it
  // there as an interrupted update would.
  FileFetchResult FetchIntoKeptPart(const std::string& base) {
    StartEngine();
    Host* routines = engine::SceneObject::Create("host")->AddComponent<Host>();
    UpdateFetcher fetcher{settings};
    FileFetchResult fetched;
    bool done = false;
    keptPart = KeptPartial::For(Big())->path;
    auto fetch = [&]() -> engine::Routine {
      co_await fetcher.FetchToResumableFile(base + ResPath("big", 2), *KeptPartial::For(Big()), 0, fetched);
      done = true;
    };
    routines->StartRoutine(fetch());
    EXPECT_TRUE(Pump([&] { return done; }));
    StopEngine();
    server->ClearLog();
    ClearLog();
    sentBefore = server->BodyBytesSent(ResPath("big", 2));
    return fetched;
  }

  fs::path BigFile() const { return Big().GetABPath((data / "gameres").string()); }
  // Bytes of "big" the server has sent since the kept part was made.
  uint64_t BigBytesSent() const { return server->BodyBytesSent(ResPath("big", 2)) - sentBefore; }
  fs::path keptPart;
  uint64_t sentBefore = 0;
};

TEST_F(KeptPartialTest, AWholeKeptPartIsStoredWithoutAnotherDownload) {
  PublishBig(300000);
  ASSERT_TRUE(FetchIntoKeptPart(CdnUrl()).ok);
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished) << (sequence->errors.empty() ? "" : sequence->errors[0]);
  EXPECT_EQ(server->RequestCount(ResPath("big", 2)), 1u) << "one range request, answered 416";
  EXPECT_EQ(BigBytesSent(), 0u);
  EXPECT_FALSE(LoggedContaining("Try again Link url")) << "no failed attempt and no wait";
  EXPECT_EQ(ReadFileBytes(BigFile()), ReadFileBytes(root / "src" / "v2" / "big"));
}

// nginx, a real CDN server, answers the range past the end with 416 and a
// page of its own.
TEST_F(KeptPartialTest, AWholeKeptPartIsStoredOnNginxsAnswerToo) {
  if (!tessera::testing::NginxServer::Installed()) GTEST_SKIP() << "nginx is not installed";
  PublishBig(300000);
  tessera::testing::NginxServer nginx({.root = root / "cdn", .prefix = root / "nginx"});
  ASSERT_TRUE(nginx.ready()) << nginx.log();
  ASSERT_TRUE(FetchIntoKeptPart(nginx.BaseUrl()).ok);
  WriteStaticConfig({nginx.BaseUrl()});
  StartEngine();
  GameSetting::HttpRoot = nginx.BaseUrl();
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished) << (sequence->errors.empty() ? "" : sequence->errors[0]);
  std::vector<std::string> answers;
  for (const std::string& line : nginx.AccessLog()) {
    if (line.find("/res/big_") != std::string::npos) answers.push_back(line.substr(line.find(' ') + 1, 3));
  }
  EXPECT_EQ(answers, (std::vector<std::string>{"200", "416"})) << "the kept part's fetch, then one range request";
  EXPECT_FALSE(LoggedContaining("Try again Link url"));
  EXPECT_EQ(ReadFileBytes(BigFile()), ReadFileBytes(root / "src" / "v2" / "big"));
}

// A kept part that is not the file it claims (damaged on disk) fails its
// MD5 check like any joined file: it goes, and the next start fetches the
// file whole.
TEST_F(KeptPartialTest, AWholeKeptPartThatFailsItsDigestGoesAndIsFetchedAgain) {
  PublishBig(300000);
  FetchIntoKeptPart(CdnUrl());
  auto bytes = ReadFileBytes(keptPart);
  bytes[1000] ^= 1;
  WriteFileBytes(keptPart, bytes);
  ASSERT_TRUE(RunUpdate());
  ASSERT_EQ(sequence->errors.size(), 1u);
  EXPECT_NE(sequence->errors[0].find("MD5值不匹配"), std::string::npos) << sequence->errors[0];
  EXPECT_FALSE(fs::exists(keptPart));
  StopEngine();
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished) << (sequence->errors.empty() ? "" : sequence->errors[0]);
  EXPECT_EQ(BigBytesSent(), 300000u);
  EXPECT_EQ(ReadFileBytes(BigFile()), ReadFileBytes(root / "src" / "v2" / "big"));
}

// The data folder on a small file system: the room the update needs is
// what its downloads still have to fetch.
TEST_F(KeptPartialTest, TheRoomCheckCountsOnlyWhatIsLeftToFetch) {
  if (auto why = MountSmallDataFolder("512k")) GTEST_SKIP() << *why;
  constexpr size_t kSize = 400000, kDrop = 100000;
  PublishBig(kSize);
  // Three attempts, each cut after kDrop bytes, leave 300 kB kept.
  server->SetFault(ResPath("big", 2), tessera::testing::Fault{.dropAfter = kDrop});
  ASSERT_FALSE(FetchIntoKeptPart(CdnUrl()).ok);
  ASSERT_EQ(fs::file_size(keptPart), 3 * kDrop);
  server->SetFault(ResPath("big", 2), tessera::testing::Fault{});
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished) << (sequence->errors.empty() ? "" : sequence->errors[0]);
  EXPECT_EQ(BigBytesSent(), kSize - 3 * kDrop) << "only the rest";
  EXPECT_EQ(ReadFileBytes(BigFile()), ReadFileBytes(root / "src" / "v2" / "big"));
}

}  // namespace
}  // namespace tessera::update_test
