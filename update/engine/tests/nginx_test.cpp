// The update against nginx serving the same CDN folder, so the client is
// proven against a real CDN server and not only against our own.

#include <gtest/gtest.h>

#include <algorithm>

#include "io/file_io.h"
#include "io/md5_hashing.h"
#include "testing/nginx_server.h"
#include "update/engine/tests/update_fixture.h"
#include "update/game_setting.h"

namespace tessera::update_test {
namespace {

using tessera::testing::NginxServer;

class NginxTest : public UpdateFixture {
 protected:
  NginxServer::Options Serving() const { return {.root = root / "cdn", .prefix = root / "nginx"}; }
};

TEST_F(NginxTest, TheUpdateRunsAgainstNginxServingTheCdnFolder) {
  if (!NginxServer::Installed()) GTEST_SKIP() << "nginx is not installed (scripts/install-deps installs nginx-light)";
  Publish(1, {.resources = {{"a", Content(1000, 1)}}, .scripts = {{"main.lua", "return 1"}}});
  MakePackage(1);
  Version v2{.resources = {{"a", Content(1500, 2)}, {"z/b", Content(300000, 3)}},
             .scripts = {{"main.lua", "return 2"}},
             .zipped = {"z/b"}};
  for (int i = 0; i < 20; ++i) v2.resources["n/" + std::to_string(i)] = Content(5000 + i, 10 + i);
  Publish(2, v2);
  NginxServer nginx(Serving());
  ASSERT_TRUE(nginx.ready()) << nginx.log();
  WriteStaticConfig({nginx.BaseUrl()});
  StartEngine();
  GameSetting::HttpRoot = nginx.BaseUrl();
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished) << (sequence->errors.empty() ? "" : sequence->errors[0]);
  EXPECT_EQ(update().state()._cdnUrlRoot, nginx.BaseUrl() + "/game/android");
  EXPECT_TRUE(server->RequestLog().empty());  // everything came from nginx
  auto saved = SavedResConfig();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->Version, 2);
  EXPECT_EQ(DownloadedFiles().size(), 22u);
  EXPECT_EQ(ReadFileBytes(saved->GetResInfo("z/b")->GetABPath((data / "gameres").string())),
            ReadFileBytes(root / "src" / "v2" / "z" / "b"));
  EXPECT_EQ(ReadFileBytes(data / "script"), ReadFileBytes(cdn() / "script" / "script_2"));
}

// A large file interrupted part way is continued with a range request
// that nginx answers 206 from the kept part on, and the result is whole.
TEST_F(NginxTest, AnInterruptedLargeFileIsContinuedFromWhereItStopped) {
  if (!NginxServer::Installed()) GTEST_SKIP() << "nginx is not installed (scripts/install-deps installs nginx-light)";
  constexpr size_t kSize = size_t(32) << 20;
  Publish(1, {.resources = {{"a", Content(1000, 1)}}, .scripts = {{"main.lua", "return 1"}}});
  MakePackage(1);
  Publish(2, {.resources = {{"a", Content(1000, 1)}, {"big", Content(kSize, 5)}},
              .scripts = {{"main.lua", "return 2"}}});
  NginxServer nginx(Serving());
  ASSERT_TRUE(nginx.ready()) << nginx.log();
  WriteStaticConfig({nginx.BaseUrl()});
  StartEngine();
  GameSetting::HttpRoot = nginx.BaseUrl();
  sequence.emplace(update());
  sequence->Start();
  const fs::path partials = data / "gameres.partial";
  auto kept = [&] {
    uint64_t bytes = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(partials, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_regular_file(ec) && it->path().extension() == ".tmp") {
        bytes = std::max(bytes, uint64_t(it->file_size(ec)));
      }
    }
    return bytes;
  };
  ASSERT_TRUE(Pump([&] { return kept() >= (4u << 20) || sequence->ended(); }, 0.02f));
  ASSERT_FALSE(sequence->ended());
  StopEngine();  // the transfer is dropped mid-file, as when the app is killed
  const uint64_t prefix = kept();
  ASSERT_GT(prefix, 0u);
  ASSERT_LT(prefix, kSize);
  StartEngine();
  GameSetting::HttpRoot = nginx.BaseUrl();
  ASSERT_TRUE(RunUpdate());
  ASSERT_TRUE(sequence->finished) << (sequence->errors.empty() ? "" : sequence->errors[0]);
  const std::string big = ResPath("big", 2).substr(std::string_view("/game/android").size());
  std::vector<std::string> answers;
  for (const std::string& line : nginx.AccessLog()) {
    if (line.find(big) != std::string::npos) answers.push_back(line.substr(line.find(' ') + 1));
  }
  // The dropped transfer's line may come last or not at all: nginx logs it once it notices.
  EXPECT_TRUE(std::find(answers.begin(), answers.end(), "206 " + std::to_string(kSize - prefix)) != answers.end())
      << ::testing::PrintToString(answers);
  EXPECT_LE(answers.size(), 2u);
  auto saved = SavedResConfig();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->Version, 2);
  EXPECT_EQ(ReadFileBytes(saved->GetResInfo("big")->GetABPath((data / "gameres").string())),
            ReadFileBytes(root / "src" / "v2" / "big"));
}

}  // namespace
}  // namespace tessera::update_test
