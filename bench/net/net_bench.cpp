// Server-connection benchmarks, each beside its baseline in this binary.
//
// Cutting frames: TcpParser receives a large stream in 8 KiB reads (as the
// socket hands it over) and cuts every frame (ReceiveFrames, as the client does), unscrambling each payload
// into a pooled buffer that then goes back to the pool — against memcpy of
// the same stream. Goals: at least 0.5x memcpy's bytes per second for
// frames of 1 KiB and more, at least 20 million frames per second for
// 16-byte payloads.
//
// Round trips: one frame to a loopback echo peer and back through
// TcpClient (Send, then Update until the callback has it), against a plain
// blocking asio client doing the same exchange (frame, scramble, write,
// read, unscramble). Goal: at least 0.8x the baseline's round trips per
// second.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "net/net_settings.h"
#include "net/packet_scrambler.h"
#include "net/tcp_cache_buffer.h"
#include "net/tcp_client.h"
#include "net/tcp_parser.h"

namespace tessera {
namespace {

constexpr std::size_t kStreamBytes = 4 << 20;
constexpr std::size_t kReadSize = 8192;

std::vector<std::uint8_t> FrameStream(std::size_t payloadSize, std::size_t& frames) {
  std::vector<std::uint8_t> payload(payloadSize);
  for (std::size_t i = 0; i < payloadSize; ++i) payload[i] = static_cast<std::uint8_t>(i * 31);
  TcpBytes frame;
  const int length = TcpParser::Pack(payload, frame);
  std::vector<std::uint8_t> stream;
  stream.reserve(kStreamBytes + static_cast<std::size_t>(length));
  frames = 0;
  while (stream.size() < kStreamBytes) {
    stream.insert(stream.end(), frame.begin(), frame.begin() + length);
    ++frames;
  }
  TcpCacheBuffer::Recycle(std::move(frame));
  return stream;
}

void BM_CutFrames(benchmark::State& state) {
  std::size_t frames = 0;
  const auto stream = FrameStream(static_cast<std::size_t>(state.range(0)), frames);
  TcpParser parser;
  for (auto _ : state) {
    for (std::size_t at = 0; at < stream.size(); at += kReadSize) {
      parser.ReceiveFrames(std::span(stream).subspan(at, std::min(kReadSize, stream.size() - at)),
                           [](TcpBytes&& data, int) {
                             benchmark::DoNotOptimize(data.data());
                             TcpCacheBuffer::Recycle(std::move(data));
                           });
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames));
}
BENCHMARK(BM_CutFrames)->Arg(16)->Arg(64)->Arg(1024)->Arg(4096)->Arg(8189);

void BM_CutFramesPlain(benchmark::State& state) {
  TcpParser::SetXorKey("");
  BM_CutFrames(state);
  TcpParser::ResetCipher();
}
BENCHMARK(BM_CutFramesPlain)->Arg(16)->Arg(1024)->Arg(8189);

void BM_MemcpyStream(benchmark::State& state) {
  std::size_t frames = 0;
  const auto stream = FrameStream(static_cast<std::size_t>(state.range(0)), frames);
  std::vector<std::uint8_t> copy(stream.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), stream.data(), stream.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames));
}
BENCHMARK(BM_MemcpyStream)->Arg(16)->Arg(64)->Arg(1024)->Arg(4096)->Arg(8189);

// A loopback peer that sends every frame straight back.
class EchoPeer {
 public:
  EchoPeer() : _acceptor(_io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    _thread = std::jthread([this] {
      asio::ip::tcp::socket socket = _acceptor.accept();
      socket.set_option(asio::ip::tcp::no_delay(true));
      std::vector<std::uint8_t> buffer(2 + 65535);
      for (;;) {
        asio::error_code ec;
        asio::read(socket, asio::buffer(buffer.data(), 2), ec);
        if (ec) return;
        const std::size_t n = static_cast<std::size_t>(buffer[0] << 8 | buffer[1]);
        asio::read(socket, asio::buffer(buffer.data() + 2, n), ec);
        if (!ec) asio::write(socket, asio::buffer(buffer.data(), n + 2), ec);
        if (ec) return;
      }
    });
  }
  int port() const { return _acceptor.local_endpoint().port(); }

 private:
  asio::io_context _io;
  asio::ip::tcp::acceptor _acceptor;
  std::jthread _thread;
};

class CountingCallback final : public TcpClientCallback {
 public:
  void OnEvents(std::span<const TcpEventView> events) override {
    for (const TcpEventView& e : events) {
      if (e.tcpEvent == TcpEvent::ReceiveMessage) ++frames;
    }
  }
  long frames = 0;
};

// mode 0: the main thread polls Update as a game loop running flat out;
// mode 1: it blocks in WaitForEvents between Updates.
void BM_TcpClientRoundTrip(benchmark::State& state) {
  EchoPeer peer;
  auto client = TcpClient::New();
  auto callback = std::make_shared<CountingCallback>();
  client->SetCallback(callback);
  if (client->Connect("127.0.0.1", peer.port())) {
    state.SkipWithError("connect failed");
    return;
  }
  const bool blocking = state.range(1) == 1;
  std::vector<std::uint8_t> payload(static_cast<std::size_t>(state.range(0)), 0x33);
  client->WaitForEvents(1, std::chrono::seconds(5));
  client->Update();
  for (auto _ : state) {
    const long target = callback->frames + 1;
    client->Send(payload);
    while (callback->frames < target) {
      if (blocking) client->WaitForEvents(1, std::chrono::seconds(5));
      client->Update();
    }
  }
  state.SetItemsProcessed(state.iterations());
  client->Close();
}
BENCHMARK(BM_TcpClientRoundTrip)->Args({64, 0})->Args({1024, 0})->Args({64, 1})->Args({1024, 1})->UseRealTime();

void BM_RawAsioRoundTrip(benchmark::State& state) {
  EchoPeer peer;
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(peer.port())));
  const NetSettings settings = BuiltInNetSettings();
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> payload(n, 0x33);
  std::vector<std::uint8_t> out(n + 2), in(n + 2);
  for (auto _ : state) {
    out[0] = static_cast<std::uint8_t>(n >> 8);
    out[1] = static_cast<std::uint8_t>(n);
    std::memcpy(out.data() + 2, payload.data(), n);
    ScramblePayload(std::span(out).subspan(2), settings.packetKey, settings.packetMaskByte);
    asio::write(socket, asio::buffer(out));
    asio::read(socket, asio::buffer(in.data(), 2));
    asio::read(socket, asio::buffer(in.data() + 2, static_cast<std::size_t>(in[0] << 8 | in[1])));
    ScramblePayload(std::span(in).subspan(2), settings.packetKey, settings.packetMaskByte);
    benchmark::DoNotOptimize(in.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawAsioRoundTrip)->Arg(64)->Arg(1024)->UseRealTime();

}  // namespace
}  // namespace tessera
