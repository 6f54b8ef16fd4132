// The update against nginx serving the same CDN folder, so the client is
// proven against a real CDN server and not only against our own.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "io/file_io.h"
#include "io/md5_hashing.h"
#include "update/engine/tests/update_fixture.h"
#include "update/game_setting.h"

extern char** environ;

namespace tessera::update_test {
namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";

int FreeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// nginx in the foreground on a loopback port, serving `root`.
class Nginx {
 public:
  Nginx(const fs::path& root, const fs::path& prefix) : prefix_(prefix) {
    port_ = FreeLoopbackPort();
    fs::create_directories(prefix / "logs");
    std::ofstream(prefix / "nginx.conf")
        << (geteuid() == 0 ? "user root;\n" : "") << "worker_processes 1;\n"
        << "error_log stderr notice;\npid " << (prefix / "nginx.pid").string() << ";\n"
        << "events { worker_connections 64; }\n"
        << "http {\n  log_format sent '$request_uri $status $body_bytes_sent';\n"
        << "  access_log " << (prefix / "access.log").string() << " sent;\n"
        << "  default_type application/octet-stream;\n"
        << "  client_body_temp_path " << (prefix / "body").string() << ";\n"
        << "  proxy_temp_path " << (prefix / "proxy").string() << ";\n"
        << "  fastcgi_temp_path " << (prefix / "fastcgi").string() << ";\n"
        << "  uwsgi_temp_path " << (prefix / "uwsgi").string() << ";\n"
        << "  scgi_temp_path " << (prefix / "scgi").string() << ";\n"
        << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << root.string() << ";\n  }\n}\n";
    int err[2];
    if (::pipe(err) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<std::string> args = {kNginx, "-p", prefix.string(), "-c", (prefix / "nginx.conf").string(),
                                     "-g", "daemon off;"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, kNginx, &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    // Its listening socket is open once it starts its workers (or it failed).
    FILE* lines = ::fdopen(err[0], "r");
    char* line = nullptr;
    size_t capacity = 0;
    while (pid_ && ::getline(&line, &capacity, lines) > 0) {
      log_ += line;
      if (log_.find("start worker process") != std::string::npos) {
        ready_ = true;
        break;
      }
    }
    std::free(line);
    std::fclose(lines);
  }
  ~Nginx() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ready() const { return ready_; }
  const std::string& log() const { return log_; }
  // "URI STATUS BODY_BYTES" per answered request, in order.
  std::vector<std::string> AccessLog() const {
    std::ifstream in(prefix_ / "access.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  fs::path prefix_;
  pid_t pid_ = 0;
  int port_ = 0;
  bool ready_ = false;
  std::string log_;
};

class NginxTest : public UpdateFixture {};

TEST_F(NginxTest, TheUpdateRunsAgainstNginxServingTheCdnFolder) {
  if (!fs::exists(kNginx)) GTEST_SKIP() << "nginx is not installed (scripts/install-deps installs nginx-light)";
  Publish(1, {.resources = {{"a", Content(1000, 1)}}, .scripts = {{"main.lua", "return 1"}}});
  MakePackage(1);
  Version v2{.resources = {{"a", Content(1500, 2)}, {"z/b", Content(300000, 3)}},
             .scripts = {{"main.lua", "return 2"}},
             .zipped = {"z/b"}};
  for (int i = 0; i < 20; ++i) v2.resources["n/" + std::to_string(i)] = Content(5000 + i, 10 + i);
  Publish(2, v2);
  Nginx nginx(root / "cdn", root / "nginx");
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
  if (!fs::exists(kNginx)) GTEST_SKIP() << "nginx is not installed (scripts/install-deps installs nginx-light)";
  constexpr size_t kSize = size_t(32) << 20;
  Publish(1, {.resources = {{"a", Content(1000, 1)}}, .scripts = {{"main.lua", "return 1"}}});
  MakePackage(1);
  Publish(2, {.resources = {{"a", Content(1000, 1)}, {"big", Content(kSize, 5)}},
              .scripts = {{"main.lua", "return 2"}}});
  Nginx nginx(root / "cdn", root / "nginx");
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
