// The update under a crowd: 300 headless clients (tessera-update-driver
// processes, frames paced by the wall clock as on a device) update at once
// from version 1 to 2 through nginx on loopback.
//
// BM_CrowdUpdate: requests and bytes per client at the origin (nginx's
// access log) and the 50th/99th percentile of the clients' update times.
//
// BM_CrowdOutage: once a third of the update's bytes are served (counted
// from the access log, whatever the machine's speed) the origin stops for
// 10 s: a listener on its port counts the connections that arrive and
// closes them, then nginx comes back. Run once with the retry jitter and
// once with every client retrying in step (the baseline); reported: the
// most connections in one second of the outage for each, and their ratio
// (goal: the jittered peak at least 3x lower).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/bench_files.h"
#include "io/file_io.h"
#include "testing/nginx_server.h"
#include "tools/pack/cdn_commands.h"
#include "update/res_config.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace tessera;
using Clock = std::chrono::steady_clock;
using tessera::testing::NginxServer;

// TESSERA_CROWD=N tries a smaller crowd first.
const int kClients = std::getenv("TESSERA_CROWD") ? std::atoi(std::getenv("TESSERA_CROWD")) : 300;
constexpr int kChangedFiles = 40;
constexpr size_t kFileSize = 24 << 10;
constexpr auto kOutage = std::chrono::seconds(10);

using bench::Content;
using bench::WriteFile;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Version 1 as the installed package, version 2 with kChangedFiles changed
// files and new scripts on the CDN, served by nginx; everything in memory
// (/dev/shm) where it can be, so 300 data folders do not wear the disk.
struct Site {
  fs::path root;
  int port = NginxServer::FreeLoopbackPort();
  int64_t updateBytes = 0;

  Site() {
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    root = base / ("tessera_update_load_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path cdn = root / "cdn" / "game" / "android";
    for (int i = 0; i < kChangedFiles; ++i) WriteFile(root / "v1" / "f" / std::to_string(i), Content(kFileSize, i));
    WriteFile(root / "s1" / "main.lua", "return 1");
    pack::PublishCdn({.out = cdn, .version = 1, .resources = root / "v1", .script = root / "s1"});
    for (int i = 0; i < kChangedFiles; ++i) {
      WriteFile(root / "v2" / "f" / std::to_string(i), Content(kFileSize, 1000 + i));
    }
    WriteFile(root / "s2" / "main.lua", "return 2");
    pack::PublishCdn({.out = cdn, .version = 2, .resources = root / "v2", .script = root / "s2"});
    ResConfig package =
        ResConfig::ReadFile(ReadFileBytes(cdn / "resconfig" / "resConfig_1.jz"), true).value();
    for (ResInfo& entry : package.Manifest) {
      entry.isPackageRes = true;
      fs::path target = entry.GetABPath((root / "package" / "gameres").string());
      fs::create_directories(target.parent_path());
      fs::copy_file(root / "v1" / entry.bundleName.str(), target);
    }
    package.SaveFile(root / "package" / "resConfig.jz", true);
    fs::copy_file(cdn / "script" / "script_1", root / "package" / "script");
    WriteFile(cdn / "servers" / "staticconfig.txt",
              "{\"masterCdnUrl\": \"http://127.0.0.1:" + std::to_string(port) + "\", \"blacklist\": []}");
    updateBytes = int64_t(kChangedFiles * kFileSize);
  }
  ~Site() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

struct CrowdResult {
  int finished = 0, failed = 0;
  std::vector<double> updateSeconds;  // of the finished clients
  size_t requests = 0;
  int64_t bytes = 0;
  int outagePeak = 0;     // most connections in one second of the outage
  int outageArrivals = 0;
};

// Bytes and requests of the access log lines appended since the last call.
class AccessLogTail {
 public:
  explicit AccessLogTail(fs::path path) : path_(std::move(path)) {}
  void Read(CrowdResult& result) {
    std::ifstream in(path_);
    in.seekg(offset_);
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break;  // a line still being written
      offset_ += std::streamoff(line.size() + 1);
      ++result.requests;
      result.bytes += std::atoll(line.substr(line.rfind(' ') + 1).c_str());
    }
  }

 private:
  fs::path path_;
  std::streamoff offset_ = 0;
};

// A listening socket on the stopped origin's port that notes when each
// connection arrives (on a thread of its own, so a busy watcher does not
// bunch them up) and closes it.
class ArrivalCounter {
 public:
  explicit ArrivalCounter(int port) : start_(Clock::now()) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 4096) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    thread_ = std::thread([this] { Watch(); });
  }
  ~ArrivalCounter() {
    Finish();
    if (fd_ >= 0) ::close(fd_);
  }
  void Finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool ok() const { return fd_ >= 0; }
  double elapsed() const { return Seconds(Clock::now() - start_); }
  // Arrivals by whole second since the stop; read after Finish().
  std::map<int64_t, int> PerSecond() const {
    std::map<int64_t, int> bins;
    for (double t : arrivals_) ++bins[int64_t(t)];
    return bins;
  }
  size_t arrivals() const { return arrivals_.size(); }

 private:
  void Watch() {
    while (!stop_) {
      pollfd waiting{fd_, POLLIN, 0};
      if (::poll(&waiting, 1, 5) <= 0) continue;
      for (int client; (client = ::accept(fd_, nullptr, nullptr)) >= 0;) {
        arrivals_.push_back(elapsed());
        ::close(client);
      }
    }
  }

  Clock::time_point start_;
  int fd_ = -1;
  std::atomic<bool> stop_ = false;
  std::vector<double> arrivals_;
  std::thread thread_;
};

pid_t SpawnClient(const Site& site, const fs::path& data, std::optional<double> jitter) {
  std::string url = "http://127.0.0.1:" + std::to_string(site.port);
  std::vector<std::string> args = {TESSERA_UPDATE_DRIVER, "--package", (site.root / "package").string(), "--data",
                                   data.string(), "--http-root", url, "--real-time", "1", "--quiet", "1"};
  if (jitter) {
    args.push_back("--retry-jitter");
    args.push_back(std::to_string(*jitter));
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawn(&pid, TESSERA_UPDATE_DRIVER, &actions, nullptr, argv.data(), environ) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  // The crowd yields to the origin and to the watcher that stops it, so the
  // stop comes soon after its byte count on a busy machine too.
  if (pid) ::setpriority(PRIO_PROCESS, id_t(pid), 5);
  return pid;
}

// Runs the crowd to its end. With `outage`, the origin stops once a third
// of the crowd's update bytes are served.
CrowdResult RunCrowd(const Site& site, const std::string& name, std::optional<double> jitter, bool outage) {
  // Sanitized builds of the driver keep their memory small: 300 of them run at once.
  ::setenv("ASAN_OPTIONS", "detect_leaks=0:quarantine_size_mb=1:malloc_context_size=2", 1);
  fs::path run = site.root / name;
  fs::remove_all(run);
  NginxServer nginx({.root = site.root / "cdn", .prefix = run / "nginx", .port = site.port,
                     .workerProcesses = 2, .workerConnections = 8192});
  CrowdResult result;
  if (!nginx.ready()) return result;
  AccessLogTail tail(nginx.AccessLogPath());
  std::map<pid_t, std::pair<Clock::time_point, fs::path>> running;
  for (int i = 0; i < kClients; ++i) {
    fs::path data = run / ("client" + std::to_string(i));
    fs::create_directories(data);
    if (pid_t pid = SpawnClient(site, data, jitter)) running[pid] = {Clock::now(), data};
  }
  const int64_t stopAt = int64_t(kClients) * site.updateBytes / 3;
  std::optional<Clock::time_point> stopped;
  std::unique_ptr<ArrivalCounter> counter;
  const auto deadline = Clock::now() + std::chrono::minutes(10);
  while (!running.empty() && Clock::now() < deadline) {
    int status = 0;
    for (pid_t pid; (pid = ::waitpid(-1, &status, WNOHANG)) > 0;) {
      auto it = running.find(pid);
      if (it == running.end()) continue;
      bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (ok) {
        ++result.finished;
        result.updateSeconds.push_back(Seconds(Clock::now() - it->second.first));
      } else {
        ++result.failed;
      }
      std::error_code ec;
      fs::remove_all(it->second.second, ec);
      running.erase(it);
    }
    if (outage && !stopped) {
      tail.Read(result);
      if (result.bytes >= stopAt) {
        nginx.Stop();
        stopped = Clock::now();
        counter = std::make_unique<ArrivalCounter>(site.port);
        std::fprintf(stderr, "%s: the origin stops after %lld bytes served, %zu clients running%s\n", name.c_str(),
                     static_cast<long long>(result.bytes), running.size(),
                     counter->ok() ? "" : " (its port cannot be watched)");
      }
    }
    if (counter && counter->elapsed() >= Seconds(kOutage)) {
      counter->Finish();
      result.outageArrivals = int(counter->arrivals());
      for (const auto& [second, count] : counter->PerSecond()) result.outagePeak = std::max(result.outagePeak, count);
      counter.reset();
      nginx.Start();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  tail.Read(result);
  result.requests = nginx.AccessLog().size();
  return result;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
  return values[index];
}

void ReportLoad(benchmark::State& state) {
  double load[1] = {0};
  if (getloadavg(load, 1) == 1) state.counters["load1"] = load[0];
}

void BM_CrowdUpdate(benchmark::State& state) {
  Site site;
  for (auto _ : state) {
    const auto start = Clock::now();
    CrowdResult result = RunCrowd(site, "crowd", std::nullopt, false);
    state.SetIterationTime(Seconds(Clock::now() - start));
    if (result.finished != kClients) state.SkipWithError("not every client finished its update");
    state.counters["clients"] = kClients;
    state.counters["finished"] = result.finished;
    state.counters["requests/client"] = double(result.requests) / kClients;
    state.counters["bytes/client"] = double(result.bytes) / kClients;
    state.counters["update_bytes"] = double(site.updateBytes);
    state.counters["p50_s"] = Percentile(result.updateSeconds, 0.5);
    state.counters["p99_s"] = Percentile(result.updateSeconds, 0.99);
  }
  ReportLoad(state);
}
BENCHMARK(BM_CrowdUpdate)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_CrowdOutage(benchmark::State& state) {
  Site site;
  for (auto _ : state) {
    const auto start = Clock::now();
    CrowdResult jittered = RunCrowd(site, "jittered", std::nullopt, true);
    CrowdResult inStep = RunCrowd(site, "in_step", 0.0, true);
    state.SetIterationTime(Seconds(Clock::now() - start));
    state.counters["peak/s_jittered"] = jittered.outagePeak;
    state.counters["peak/s_in_step"] = inStep.outagePeak;
    state.counters["peak_ratio"] = jittered.outagePeak > 0 ? double(inStep.outagePeak) / jittered.outagePeak : 0;
    state.counters["arrivals_jittered"] = jittered.outageArrivals;
    state.counters["arrivals_in_step"] = inStep.outageArrivals;
    state.counters["finished_jittered"] = jittered.finished;
    state.counters["finished_in_step"] = inStep.finished;
  }
  ReportLoad(state);
}
BENCHMARK(BM_CrowdOutage)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
