// Throughput of the resource update: the update engine's whole sequence
// (static configuration, version manifest, plan, batch of five transfers
// with MD5 checks and file writes, saves) updating a package by 2,000 files
// from tessera-serve on loopback, against the baseline of fetching the same
// 2,000 files with five parallel libcurl transfers (multi interface), each
// written to its own file as `curl -o` does. Goal: the engine reaches at
// least 0.8x of the baseline's bytes per second. A second baseline keeps
// the bodies in memory only: the bare transfer rate of the server.
// The same for one file of 64 MiB against one libcurl transfer to a file,
// where the update's resident memory must grow by at most 32 MiB: bodies
// go to disk as they arrive.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_files.h"
#include "engine/engine.h"
#include "engine/web/step_until.h"
#include "io/http/http_controller.h"
#include "tools/pack/cdn_commands.h"
#include "testing/test_server.h"
#include "update/engine/asset_update.h"
#include "update/engine/update_sequence.h"
#include "update/game_setting.h"
#include "bench/support/update_run.h"

namespace {

namespace fs = std::filesystem;
using namespace tessera;

constexpr int kFiles = 2000;
constexpr size_t kFileSize = 8 << 10;

using bench::Content;
using bench::WriteFile;

// Version 1 installed as the package, version 2 with `files` new files of
// `fileSize` bytes on the CDN.
struct Site {
  fs::path root;
  fs::path cdn;
  std::unique_ptr<tessera::testing::TestServer> server;
  std::vector<std::string> urls;
  int64_t bytes = 0;
  int files = 0;

  Site(int fileCount, size_t fileSize, const std::string& name)
      : root(fs::temp_directory_path() / ("tessera_update_bench_" + std::to_string(::getpid()) + "_" + name)),
        cdn(root / "cdn" / "game" / "android"),
        files(fileCount) {
    fs::remove_all(root);
    WriteFile(root / "v1" / "base", Content(100, 0));
    WriteFile(root / "s" / "main.lua", "return 1");
    pack::CdnPublishOptions options{.out = cdn, .version = 1, .resources = root / "v1", .script = root / "s"};
    pack::PublishCdn(options);
    ResConfig package = ResConfig::ReadFile(ReadFile(cdn / "resconfig" / "resConfig_1.jz"), true).value();
    for (ResInfo& entry : package.Manifest) entry.isPackageRes = true;
    package.SaveFile(root / "package" / "resConfig.jz", true);
    fs::copy_file(cdn / "script" / "script_1", root / "package" / "script");
    WriteFile(root / "v2" / "base", Content(100, 0));
    for (int i = 0; i < files; ++i) WriteFile(root / "v2" / "f" / std::to_string(i), Content(fileSize, i + 1));
    options.version = 2;
    options.resources = root / "v2";
    pack::CdnPublishReport report = pack::PublishCdn(options);
    WriteFile(cdn / "servers" / "staticconfig.txt", "{}");
    server = std::make_unique<tessera::testing::TestServer>(tessera::testing::TestServer::Options{.root = root / "cdn"});
    WriteFile(cdn / "servers" / "staticconfig.txt", "{\"masterCdnUrl\": \"" + server->BaseUrl() + "\"}");
    for (const ResInfo& entry : report.resConfig.Manifest) {
      if (entry.bundleName.view() == "base") continue;
      urls.push_back(entry.GetRemotePath(server->BaseUrl() + "/game/android/res"));
      bytes += entry.size;
    }
  }
  ~Site() {
    server.reset();
    fs::remove_all(root);
  }
  static std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

// The machine's one-minute load average when a benchmark ends: the figures
// of a shared machine only compare at similar load.
void RecordLoad(benchmark::State& state) {
  double load[1] = {0};
  // getloadavg returns the number of samples it filled in, or -1; without one the counter is left
  // out.
  if (getloadavg(load, 1) == 1) state.counters["load1"] = load[0];
}

Site& TheSite() {
  static Site site(kFiles, kFileSize, "many");
  return site;
}

// One file of 64 MiB: the update's memory must not grow with it.
Site& LargeFileSite() {
  static Site site(1, size_t(64) << 20, "large");
  return site;
}

size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

size_t WriteOut(char* data, size_t size, size_t count, void* user) {
  // fwrite returns whole items, so the product is in bytes. A short write gives a smaller number,
  // which makes libcurl end the transfer with an error that the result check in CurlMultiFive
  // reports.
  return std::fwrite(data, size, count, static_cast<FILE*>(user)) * size;
}

// Resident memory now, in bytes.
int64_t ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return int64_t(resident) * ::sysconf(_SC_PAGESIZE);
}

// The whole update sequence over `site`; the peak growth of resident memory
// over the update (sampled each frame) is the counter peak_rss_growth_MiB.
void RunUpdateEngine(benchmark::State& state, Site& site) {
  int64_t peakGrowth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(site.root / "data");
    state.ResumeTiming();
    std::optional<int64_t> idle;
    bool finished = bench::RunUpdateSequence(site.root, site.server->BaseUrl(), [&] {
      if (!idle) idle = ResidentBytes();
      peakGrowth = std::max(peakGrowth, ResidentBytes() - *idle);
    });
    if (!finished) state.SkipWithError("the update did not finish");
  }
  state.SetBytesProcessed(state.iterations() * site.bytes);
  state.counters["files/s"] = benchmark::Counter(double(state.iterations()) * site.files, benchmark::Counter::kIsRate);
  state.counters["peak_rss_growth_MiB"] = double(peakGrowth) / (1 << 20);
  RecordLoad(state);
}

void BM_UpdateEngine(benchmark::State& state) { RunUpdateEngine(state, TheSite()); }
void BM_UpdateEngineOneLargeFile(benchmark::State& state) { RunUpdateEngine(state, LargeFileSite()); }
// The same run judged by its memory (scripts/bench judges one figure per benchmark).
void BM_UpdateEngineOneLargeFileMemory(benchmark::State& state) { RunUpdateEngine(state, LargeFileSite()); }

// The baseline of the large file: one libcurl transfer written to a file.
void BM_CurlOneLargeFileToFile(benchmark::State& state) {
  Site& site = LargeFileSite();
  fs::path file = site.root / "curl_large";
  for (auto _ : state) {
    CURL* easy = curl_easy_init();
    FILE* out = std::fopen(file.c_str(), "wb");
    curl_easy_setopt(easy, CURLOPT_URL, site.urls[0].c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteOut);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, out);
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("transfer failed");
    std::fclose(out);
    curl_easy_cleanup(easy);
  }
  state.SetBytesProcessed(state.iterations() * site.bytes);
  RecordLoad(state);
}

// Five transfers at a time over the site's files; with `folder` each body
// goes to a file there, otherwise to memory.
void CurlMultiFive(benchmark::State& state, const fs::path& folder) {
  Site& site = TheSite();
  // One multi handle serves all iterations, so its connection cache lets later iterations reuse
  // connections opened by earlier ones.
  CURLM* multi = curl_multi_init();
  for (auto _ : state) {
    if (!folder.empty()) {
      state.PauseTiming();
      fs::remove_all(folder);
      fs::create_directories(folder);
      state.ResumeTiming();
    }
    size_t next = 0, done = 0;
    // Sized up front and never grown: libcurl holds the address of bodies[next] while the transfer
    // runs, and a reallocation would leave it dangling.
    std::vector<std::string> bodies(site.urls.size());
    std::vector<FILE*> files(site.urls.size(), nullptr);
    auto add = [&] {
      CURL* easy = curl_easy_init();
      curl_easy_setopt(easy, CURLOPT_URL, site.urls[next].c_str());
      if (folder.empty()) {
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bodies[next]);
      } else {
        files[next] = std::fopen((folder / std::to_string(next)).c_str(), "wb");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteOut);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, files[next]);
      }
      // The index travels with the handle, since transfers can finish in any order and each
      // completion has to find its own file.
      curl_easy_setopt(easy, CURLOPT_PRIVATE, reinterpret_cast<void*>(next));
      curl_multi_add_handle(multi, easy);
      ++next;
    };
    while (next < site.urls.size() && next < 5) add();
    // Five transfers are started at first and each completion starts one more, so five stay in
    // flight until the URLs run out. Failed transfers count as done too, which lets the loop end.
    while (done < site.urls.size()) {
      int running = 0;
      curl_multi_perform(multi, &running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        if (message->data.result != CURLE_OK) state.SkipWithError("transfer failed");
        void* index = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &index);
        // In memory mode the entry is null and nothing is closed. Closing flushes the rest of the
        // body to the file within the timed part.
        if (FILE* file = files[reinterpret_cast<size_t>(index)]) std::fclose(file);
        curl_multi_remove_handle(multi, message->easy_handle);
        curl_easy_cleanup(message->easy_handle);
        ++done;
        if (next < site.urls.size()) add();
      }
      // Sleeps until a socket is ready or 100 ms have passed, instead of spinning on
      // curl_multi_perform; after the last completion there is nothing to wait for.
      if (done < site.urls.size()) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    if (folder.empty()) {
      for (const std::string& body : bodies) {
        if (body.size() != kFileSize) state.SkipWithError("short body");
      }
    }
  }
  curl_multi_cleanup(multi);
  state.SetBytesProcessed(state.iterations() * site.bytes);
  state.counters["files/s"] = benchmark::Counter(double(state.iterations()) * kFiles, benchmark::Counter::kIsRate);
  RecordLoad(state);
}

void BM_CurlMultiFiveTransfersToFiles(benchmark::State& state) { CurlMultiFive(state, TheSite().root / "curl"); }
void BM_CurlMultiFiveTransfersToMemory(benchmark::State& state) { CurlMultiFive(state, {}); }

BENCHMARK(BM_CurlMultiFiveTransfersToFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_CurlMultiFiveTransfersToMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_UpdateEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_CurlOneLargeFileToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_UpdateEngineOneLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_UpdateEngineOneLargeFileMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
