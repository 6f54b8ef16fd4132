// A game server flooding small frames at a client whose scripts take 100
// events a frame: the client's memory with its event queue bounded (the
// default limits, reading held back through TCP) against the same flood with
// the limits lifted, measured in the same run. Counters: the most events and
// data bytes queued at once, the process's resident memory growth at its
// peak (bounded first: the pools keep what the unbounded run takes), and the
// machine's load. Goal: the bounded client's growth stays a few MiB for any
// flood length.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>

#include "net/tcp_cache_buffer.h"
#include "net/tcp_client.h"
#include "net/tcp_event_queue.h"
#include "net/tcp_parser.h"

namespace tessera {
namespace {

constexpr std::size_t kFrames = 3'000'000;
constexpr std::size_t kPayload = 3;  // 5-byte frames
// What one script frame costs besides taking its events.
constexpr auto kFrameWork = std::chrono::microseconds(50);

long ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

std::vector<std::uint8_t> FloodStream() {
  const std::vector<std::uint8_t> payload(kPayload, 7);
  TcpBytes frame;
  const int length = TcpParser::Pack(payload, frame);
  std::vector<std::uint8_t> stream;
  stream.reserve(kFrames * std::size_t(length));
  for (std::size_t i = 0; i < kFrames; ++i) stream.insert(stream.end(), frame.begin(), frame.begin() + length);
  TcpCacheBuffer::Recycle(std::move(frame));
  return stream;
}

void RunFlood(benchmark::State& state, std::size_t maxFrames, std::size_t maxBytes) {
  const auto stream = FloodStream();
  for (auto _ : state) {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    auto client = TcpClient::New();
    client->SetQueueLimits(maxFrames, maxBytes);
    std::size_t delivered = 0;
    client->SetCallback([&](std::span<const TcpEventView> events) { delivered += events.size(); });
    client->Connect("127.0.0.1", acceptor.local_endpoint().port());
    asio::ip::tcp::socket peer = acceptor.accept();
    const long startResident = ResidentBytes();
    std::thread server([&] { asio::write(peer, asio::buffer(stream)); });

    std::size_t mostFrames = 0, mostBytes = 0;
    long mostResident = startResident;
    while (delivered < kFrames + 1) {  // and ConnnectSuccess
      if (!client->WaitForEvents(1, std::chrono::seconds(30))) break;
      mostFrames = std::max(mostFrames, client->QueuedEventCount());
      mostBytes = std::max(mostBytes, client->QueuedEventBytes());
      mostResident = std::max(mostResident, ResidentBytes());
      client->Update();
      const auto until = std::chrono::steady_clock::now() + kFrameWork;
      while (std::chrono::steady_clock::now() < until) {
      }
    }
    server.join();
    client->Close();
    state.counters["delivered"] = double(delivered);
    state.counters["peak_queued_frames"] = double(mostFrames);
    state.counters["peak_queued_bytes"] = double(mostBytes);
    state.counters["peak_growth_MiB"] = double(mostResident - startResident) / (1 << 20);
  }
  double load[1] = {0};
  if (getloadavg(load, 1) == 1) state.counters["load1"] = load[0];
}

void BM_FloodBounded(benchmark::State& state) {
  RunFlood(state, TcpEventQueue::DEFAULT_MAX_FRAMES, TcpEventQueue::DEFAULT_MAX_BYTES);
}
void BM_FloodUnboundedBaseline(benchmark::State& state) { RunFlood(state, std::size_t(1) << 40, std::size_t(1) << 40); }

BENCHMARK(BM_FloodBounded)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloodUnboundedBaseline)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tessera
