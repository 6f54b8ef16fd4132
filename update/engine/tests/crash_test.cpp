// Crash safety: the headless update driver runs a large update against the
// loopback CDN and is killed (SIGKILL) at many moments — during the
// configuration steps, downloads, extraction and saves — then started
// again over the same data folder. Each moment is a point of progress the
// driver pauses at (a step, the n-th transfer, the n-th stored file), so
// every run is killed where it means to on any machine. After every kill the data folder must be
// whole (every configuration parses, every resource file under its final
// name is complete, the script package loads), no file that was complete
// is fetched again, and the last run completes the update. A large file
// killed part way is continued where its kept part ends.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "script_package/lua_script.h"
#include "io/crc32_hashing.h"
#include "io/file_io.h"
#include "update/engine/tests/update_fixture.h"
#include "update/version_config.h"

extern char** environ;

namespace tessera::update_test {
namespace {

constexpr int kFiles = 160;

std::string ReadText(const fs::path& file) {
  auto bytes = ReadFileBytes(file);
  return {bytes.begin(), bytes.end()};
}

void WriteBytes(const fs::path& file, std::string_view text) {
  WriteFileBytes(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

class CrashTest : public UpdateFixture {
 protected:
  struct Run {
    bool killed = false;
    bool finished = false;
    std::string result;
  };

  // Starts the driver and kills it once it has paused at `killAt` (never
  // when empty).
  Run RunDriver(const std::string& killAt) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {TESSERA_UPDATE_DRIVER, "--package", package.string(), "--data", data.string(),
                                     "--http-root", server->BaseUrl(), "--res-dir", "game"};
    if (!killAt.empty()) args.insert(args.end(), {"--pause-at", killAt});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, TESSERA_UPDATE_DRIVER, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    Run run;
    char* line = nullptr;
    size_t capacity = 0;
    while (::getline(&line, &capacity, lines) > 0) {
      std::string text(line);
      if (text.starts_with("result ")) run.result = text.substr(7);
      if (!killAt.empty() && text == "paused " + killAt + "\n") {
        ::kill(pid, SIGKILL);
        run.killed = true;
        break;
      }
    }
    std::free(line);
    std::fclose(lines);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (run.killed && WIFEXITED(status)) run.killed = false;  // it ended on its own first
    run.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
  }

  // Checks the data folder as a new start would find it; returns the
  // resource files that are complete under their final names.
  std::set<std::string> CheckWhole() {
    std::set<std::string> complete;
    if (fs::exists(data / "resConfig.jz")) {
      auto config = ResConfig::ReadFile(ReadFileBytes(data / "resConfig.jz"), true);
      EXPECT_TRUE(config) << config.error();
      if (config) {
        for (const ResInfo& entry : config.value().Manifest) {
          if (entry.isPackageRes) continue;
          fs::path file = entry.GetABPath((data / "gameres").string());
          EXPECT_TRUE(fs::exists(file)) << "the saved configuration names a missing file " << file;
        }
      }
    }
    if (fs::exists(data / "versionConfig.json")) {
      EXPECT_TRUE(VersionConfig::ReadFile(data / "versionConfig.json"));
    }
    if (fs::exists(data / "staticconfig.txt")) {
      EXPECT_FALSE(ReadFileBytes(data / "staticconfig.txt").empty());
    }
    if (fs::exists(data / "script")) {
      LuaScript script;
      EXPECT_NO_THROW(script.LoadFrom(std::span<const uint8_t>(ReadFileBytes(data / "script"))));
    }
    for (const std::string& file : DownloadedFiles()) {
      if (file.find(".tmp") != std::string::npos) continue;  // an unfinished write, never opened
      size_t at = file.rfind('_');
      EXPECT_NE(at, std::string::npos) << file;
      if (at == std::string::npos) continue;
      uint32_t crc = uint32_t(std::stoul(file.substr(at + 1)));
      EXPECT_EQ(CRC32Hashing::HashFile(data / "gameres" / file), crc) << "torn file " << file;
      complete.insert(file);
    }
    return complete;
  }

  // The largest partial download in the data folder (0 when none).
  uint64_t KeptBytes(fs::path* where = nullptr) {
    uint64_t largest = 0;
    if (!fs::exists(data / "gameres.partial")) return 0;
    for (const auto& entry : fs::recursive_directory_iterator(data / "gameres.partial")) {
      if (entry.path().extension() != ".tmp" || entry.file_size() < largest) continue;
      largest = entry.file_size();
      if (where) *where = entry.path();
    }
    return largest;
  }

  // Publishes version 2 with one large file of `size` bytes.
  std::string PublishLargeFile(size_t size) {
    Publish(1, Version{.resources = {{"base", Content(100, 1)}}, .scripts = {{"main.lua", "return 1"}}});
    MakePackage(1);
    Publish(2, Version{.resources = {{"base", Content(100, 1)}, {"big", Content(size, 7)}},
                       .scripts = {{"main.lua", "return 2"}}});
    WriteStaticConfig({CdnUrl()});
    return ResPath("big", 2);
  }

  // Version 2 is installed with the large file as `content`.
  void ExpectInstalled(const std::string& content) {
    auto saved = SavedResConfig();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Version, 2);
    const ResInfo* big = saved->GetResInfo("big");
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(ReadText(big->GetABPath((data / "gameres").string())) == content);
  }

};

TEST_F(CrashTest, KilledAtManyMomentsTheUpdateResumesAndNothingIsTorn) {
  Version v1{.resources = {{"base", Content(100, 1)}}, .scripts = {{"main.lua", "return 1"}}};
  Publish(1, v1);
  MakePackage(1);
  Version v2{.resources = {{"base", Content(100, 1)}}, .scripts = {{"main.lua", "return 2"}, {"b.lua", "x = 2"}}};
  for (int i = 0; i < kFiles; ++i) {
    std::string name = "f/" + std::to_string(i);
    v2.resources[name] = Content(3000 + 37 * i, 1000 + i);
    if (i % 5 == 0) v2.zipped.push_back(name);
  }
  Publish(2, v2);
  WriteStaticConfig({CdnUrl()});
  // Transfers spread over several frames, so a kill finds some in flight.
  server->SetFault("*", tessera::testing::Fault{.chunkBytes = 2048, .chunkDelay = std::chrono::milliseconds(1)});

  // In the order of the update: the configuration steps, transfers and
  // stores of the batch (every fifth file is extracted from a zip as it is
  // stored), then the script update; the last run goes through.
  const std::vector<std::string> killPoints = {
      "step:LoadStaticConfig", "step:CheckOutGameRes", "step:FetchVersionConfig", "transfer:1", "stored:1",
      "transfer:8",            "stored:20",            "transfer:5",              "stored:40",  "stored:40",
      "step:UpdateScript",     ""};
  std::set<std::string> complete;
  int kills = 0;
  int midBatchKills = 0;  // with some files stored and others still to come
  Run run;
  for (const std::string& killAt : killPoints) {
    SCOPED_TRACE(killAt);
    server->ClearLog();
    run = RunDriver(killAt);
    EXPECT_EQ(run.killed, !killAt.empty()) << run.result;
    // Nothing that was complete before this run was fetched again.
    for (const auto& request : server->RequestLog()) {
      std::string path = request.path;
      if (!path.starts_with("/game/android/res/")) continue;
      std::string local = path.substr(18);
      if (local.ends_with(".zip")) local.resize(local.size() - 4);
      EXPECT_FALSE(complete.contains(local)) << "fetched again after a restart: " << path;
    }
    std::set<std::string> now = CheckWhole();
    for (const std::string& file : complete) EXPECT_TRUE(now.contains(file)) << "lost " << file;
    complete = std::move(now);
    if (!run.killed) break;
    midBatchKills += !complete.empty() && complete.size() < size_t(kFiles);
    ++kills;
  }
  EXPECT_TRUE(run.finished) << run.result << " after " << kills << " kills";
  EXPECT_EQ(kills, int(killPoints.size()) - 1);
  EXPECT_GE(midBatchKills, 6);
  auto saved = SavedResConfig();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->Version, 2);
  EXPECT_EQ(DownloadedFiles().size(), size_t(kFiles));
  EXPECT_EQ(ReadFileBytes(data / "script"), ReadFileBytes(cdn() / "script" / "script_2"));
}

TEST_F(CrashTest, KilledInsideALargeFileEachRunFetchesOnlyTheRest) {
  constexpr size_t kSize = size_t(64) << 20;
  const std::string path = PublishLargeFile(kSize);
  const std::string content = Content(kSize, 7);
  // A killed run's answer holds still a little past the kill point, so what
  // the network holds at the kill stays small however late the kill comes.
  constexpr uint64_t kSlack = 1u << 20;
  const std::vector<uint64_t> killAt = {8u << 20, 24u << 20, 40u << 20, 60u << 20, 0};
  uint64_t kept = 0, sent = 0;
  Run run;
  for (uint64_t point : killAt) {
    SCOPED_TRACE(point);
    server->ClearLog();
    if (point) server->SetFault(path, tessera::testing::Fault{.stallAfter = point - kept + kSlack, .times = 1});
    run = RunDriver(point ? "partial:" + std::to_string(point) : "");
    server->ReleaseStalls();
    EXPECT_EQ(run.killed, point != 0) << run.result;
    EXPECT_EQ(LastRange(path), kept ? "bytes=" + std::to_string(kept) + "-" : "");
    fs::path partial;
    uint64_t nowKept = point ? KeptBytes(&partial) : kSize;
    ASSERT_GE(nowKept, kept);
    if (point) {
      ASSERT_GE(nowKept, point);
      std::string bytes = ReadText(partial);
      EXPECT_TRUE(std::string_view(content).starts_with(bytes)) << "the kept part is not the file's first bytes";
    }
    uint64_t nowSent = server->BodyBytesSent(path);
    uint64_t fetchedAgain = (nowSent - sent) - (nowKept - kept);
    std::printf("run %s %llu MiB: kept %llu bytes, %llu bytes fetched in vain (%.3f%% of the file)\n",
                point ? "killed at" : "to the end after", (unsigned long long)((point ? point : kept) >> 20),
                (unsigned long long)nowKept, (unsigned long long)fetchedAgain,
                100.0 * double(fetchedAgain) / double(kSize));
    EXPECT_LE(fetchedAgain, kSlack);
    kept = nowKept;
    sent = nowSent;
  }
  EXPECT_TRUE(run.finished) << run.result;
  ExpectInstalled(content);
  EXPECT_EQ(KeptBytes(), 0u);
}

TEST_F(CrashTest, AFileThatChangedOnTheServerStartsOverInsteadOfJoiningTwoVersions) {
  constexpr size_t kSize = size_t(4) << 20;
  const std::string path = PublishLargeFile(kSize);
  const fs::path served = cdn().string() + path.substr(13);
  const std::string content = ReadText(served);
  server->SetFault(path, tessera::testing::Fault{.chunkBytes = 64 << 10, .chunkDelay = std::chrono::milliseconds(1)});
  // A stale node serves another version of the file, and the run is killed part way.
  WriteBytes(served, Content(kSize, 8));
  ASSERT_TRUE(RunDriver("partial:" + std::to_string(1 << 20)).killed);
  ASSERT_GT(KeptBytes(), 0u);
  const auto stale = fs::last_write_time(served);
  WriteBytes(served, content);
  fs::last_write_time(served, stale + std::chrono::seconds(10));
  server->ClearLog();
  const uint64_t sentBefore = server->BodyBytesSent(path);
  Run run = RunDriver("");
  EXPECT_TRUE(run.finished) << run.result;
  EXPECT_FALSE(LastRange(path).empty()) << "the kept part was not offered for continuing";
  EXPECT_GE(server->BodyBytesSent(path) - sentBefore, kSize) << "not the whole file";
  ExpectInstalled(content);
}

}  // namespace
}  // namespace tessera::update_test
