// Web request throughput on loopback: the engine's request (transport
// thread, results handed over at the next frame) against the baseline of a
// blocking libcurl easy transfer of the same file from the same server.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/web/step_until.h"
#include "engine/web/web_request.h"
#include "testing/test_server.h"

namespace {

namespace fs = std::filesystem;
using tessera::testing::TestServer;

// One server over a folder with a file of each benchmarked size.
struct Site {
  // The process id in the name keeps two runs at the same time from sharing a folder, which the
  // destructor deletes whole.
  fs::path root = fs::temp_directory_path() / ("tessera_http_bench_" + std::to_string(::getpid()));
  std::unique_ptr<TestServer> server;
  Site() {
    fs::create_directories(root);
    // These sizes must match the Arg values at the end: a benchmark builds its URL from its Arg,
    // so 16 << 10 asks for 16384.bin.
    for (long size : {16L << 10, 1L << 20}) {
      std::ofstream(root / Name(size), std::ios::binary) << std::string(size_t(size), 'x');
    }
    server = std::make_unique<TestServer>(TestServer::Options{.root = root});
  }
  ~Site() {
    // The server goes first, so it is gone before the folder it serves is removed.
    server.reset();
    fs::remove_all(root);
  }
  std::string Url(long size) const { return server->Url(Name(size, "/")); }
  static std::string Name(long size, std::string prefix = {}) {
    prefix += std::to_string(size);
    prefix += ".bin";
    return prefix;
  }
};

// Built on the first call and shared by both benchmarks, then torn down at program exit.
Site& TheSite() {
  static Site site;
  return site;
}

void BM_EngineWebRequest(benchmark::State& state) {
  const std::string url = TheSite().Url(state.range(0));
  tessera::engine::Engine engine;
  for (auto _ : state) {
    auto request = tessera::engine::WebRequest::Get(url)->Send();
    tessera::engine::StepUntil(engine, [&] { return request->isDone(); }, 0.0f);
    if (request->error() || request->bytes().size() != size_t(state.range(0))) state.SkipWithError("transfer failed");
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// libcurl may deliver a body in several pieces, so each is appended; returning anything but the
// byte count would make it abort the transfer.
size_t Append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

void BM_CurlEasyBaseline(benchmark::State& state) {
  const std::string url = TheSite().Url(state.range(0));
  // One handle serves all iterations, which lets libcurl reuse an open connection.
  CURL* easy = curl_easy_init();
  std::string body;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  for (auto _ : state) {
    // Without this the second 16 KiB transfer would leave 32768 bytes and fail the size check.
    body.clear();
    if (curl_easy_perform(easy) != CURLE_OK || body.size() != size_t(state.range(0))) {
      state.SkipWithError("transfer failed");
    }
  }
  curl_easy_cleanup(easy);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Wall time, since the waiting and the other threads' work don't show in this thread's CPU time.
BENCHMARK(BM_EngineWebRequest)->Arg(16 << 10)->Arg(1 << 20)->UseRealTime();
BENCHMARK(BM_CurlEasyBaseline)->Arg(16 << 10)->Arg(1 << 20)->UseRealTime();

}  // namespace
