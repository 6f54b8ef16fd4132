// Run: bench_update_fresh --benchmark_counters_tabular=true
//
// The first read of a resource configuration in a fresh process, as at the
// start of the game: every timed read runs in a child process of its own
// that has done nothing but load the file's bytes, so the heap is cold and
// every page the read fills is a fresh page. BM_FreshRead/N is
// ResConfig::ReadFile of an N-entry ".jz" file; the baseline
// BM_FreshInflate/N inflates the same bytes, in a fresh process too, into a
// buffer that is not cleared first. Goals: the read within +30% of the
// inflate, and linear in N (200,000 entries at most 10% above four times
// 50,000). page_faults counts the fresh pages the timed step filled.

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/update/large_res_config.h"
#include "io/deflate_codec.h"
#include "update/res_config.h"

extern char** environ;

namespace tessera {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kChildFlag = "--fresh-child";

std::vector<uint8_t> LoadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

bool InflateUncleared(std::span<const uint8_t> packed) {
  std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> d(libdeflate_alloc_decompressor(),
                                                                                     &libdeflate_free_decompressor);
  for (size_t capacity = packed.size() * 4;; capacity *= 2) {
    auto out = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    size_t used = 0;
    libdeflate_result r = libdeflate_zlib_decompress(d.get(), packed.data(), packed.size(), out.get(), capacity, &used);
    benchmark::DoNotOptimize(out.get());
    if (r != LIBDEFLATE_INSUFFICIENT_SPACE) return r == LIBDEFLATE_SUCCESS;
  }
}

// The child: loads the file, times one operation, prints "nanoseconds
// minor-faults" and nothing else.
int RunChild(std::string_view operation, const char* path) {
  const std::vector<uint8_t> bytes = LoadFile(path);
  const long faultsBefore = MinorFaults();
  const auto start = std::chrono::steady_clock::now();
  bool ok = false;
  if (operation == "read") {
    auto config = ResConfig::ReadFile(bytes, true);
    ok = config.ok();
    benchmark::DoNotOptimize(config);
    const auto stop = std::chrono::steady_clock::now();
    std::printf("%lld %ld\n", static_cast<long long>(std::chrono::nanoseconds(stop - start).count()),
                MinorFaults() - faultsBefore);
    std::fflush(stdout);
    std::_Exit(ok ? 0 : 1);  // the configuration's teardown is not part of the read
  }
  ok = InflateUncleared(bytes);
  const auto stop = std::chrono::steady_clock::now();
  std::printf("%lld %ld\n", static_cast<long long>(std::chrono::nanoseconds(stop - start).count()),
              MinorFaults() - faultsBefore);
  return ok ? 0 : 1;
}

// The ".jz" file of N entries, written once per run beside the others.
class Fixtures {
 public:
  ~Fixtures() {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  const fs::path& PathFor(int entries) {
    auto it = files_.find(entries);
    if (it != files_.end()) return it->second;
    if (dir_.empty()) {
      dir_ = fs::temp_directory_path() / ("tessera-fresh-bench-" + std::to_string(::getpid()));
      fs::create_directories(dir_);
    }
    fs::path path = dir_ / ("resConfig_" + std::to_string(entries) + ".jz");
    MakeLargeResConfig(entries).SaveFile(path, true);
    return files_.emplace(entries, path).first->second;
  }

 private:
  fs::path dir_;
  std::map<int, fs::path> files_;
};

Fixtures& TheFixtures() {
  static Fixtures fixtures;
  return fixtures;
}

struct ChildFigures {
  double seconds = 0;
  long faults = 0;
};

// Spawns this executable as a child that runs `operation` on `path`.
bool RunInChild(const char* operation, const fs::path& path, ChildFigures& figures) {
  int out[2];
  if (pipe(out) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string self = fs::read_symlink("/proc/self/exe").string(), flag(kChildFlag), op(operation), file = path.string();
  char* argv[] = {self.data(), flag.data(), op.data(), file.data(), nullptr};
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[128];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(out[0]);
  if (spawned != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  long long nanoseconds = 0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(text.c_str(), "%lld %ld", &nanoseconds, &figures.faults) != 2) {
    return false;
  }
  figures.seconds = double(nanoseconds) * 1e-9;
  return true;
}

void FreshRun(benchmark::State& state, const char* operation) {
  const int entries = int(state.range(0));
  const fs::path& path = TheFixtures().PathFor(entries);
  double faults = 0, seconds = 0;
  for (auto _ : state) {
    ChildFigures figures;
    if (!RunInChild(operation, path, figures)) {
      state.SkipWithError("the child process failed");
      break;
    }
    state.SetIterationTime(figures.seconds);
    faults += double(figures.faults);
    seconds += figures.seconds;
  }
  state.counters["page_faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
  state.counters["ns_per_entry"] = seconds * 1e9 / double(entries) / double(std::max<int64_t>(state.iterations(), 1));
}

void BM_FreshRead(benchmark::State& state) { FreshRun(state, "read"); }
void BM_FreshInflate(benchmark::State& state) { FreshRun(state, "inflate"); }
BENCHMARK(BM_FreshRead)->Arg(50000)->Arg(200000)->Arg(500000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreshInflate)->Arg(50000)->Arg(200000)->Arg(500000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessera

int main(int argc, char** argv) {
  if (argc == 4 && argv[1] == tessera::kChildFlag) return tessera::RunChild(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
