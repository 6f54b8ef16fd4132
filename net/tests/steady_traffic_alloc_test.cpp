// Steady traffic allocates nothing: after warm-up, frames sent and received
// through TcpClient and the NetworkManager cost no heap allocation on any
// thread. This binary counts every operator new of the process.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include <asio/read.hpp>
#include <asio/write.hpp>

#include "engine/engine.h"
#include "net/network_manager.h"
#include "net/tcp_cache_buffer.h"
#include "net/tcp_client.h"
#include "net/tcp_receive_msg.h"
#include "net/tcp_send_msg.h"
#include "net/tests/loopback_peer.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void* CountedAllocate(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return CountedAllocate(size); }
void* operator new[](std::size_t size) { return CountedAllocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace tessera {
namespace {

// Counts delivered frames and checks each one's size, without allocating.
class FrameCounter final : public TcpClientCallback {
 public:
  void OnEvents(std::span<const TcpEventView> events) override {
    for (const TcpEventView& e : events) {
      if (e.tcpEvent == TcpEvent::ReceiveMessage && e.length == expectedLength && e.data[0] == 0x5A) {
        frames.fetch_add(1);
      } else {
        wrong.fetch_add(1);
      }
    }
  }
  std::atomic<long> frames{0};
  std::atomic<long> wrong{0};
  int expectedLength = 0;
};

// Sends every frame it receives straight back, with a fixed buffer.
void Echo(asio::ip::tcp::socket& socket) {
  socket.set_option(asio::ip::tcp::no_delay(true));
  static std::uint8_t buffer[2 + 65535];
  for (;;) {
    asio::error_code ec;
    asio::read(socket, asio::buffer(buffer, 2), ec);
    if (ec) return;
    const std::size_t n = static_cast<std::size_t>(buffer[0] << 8 | buffer[1]);
    asio::read(socket, asio::buffer(buffer + 2, n), ec);
    if (ec) return;
    asio::write(socket, asio::buffer(buffer, n + 2), ec);
    if (ec) return;
  }
}

TEST(SteadyTrafficAllocTest, SendingAndReceivingFramesAllocatesNothingAfterWarmUp) {
  engine::Engine engine;
  NetworkManager::CreateInstance();
  NetworkManager* manager = NetworkManager::Instance();
  auto client = TcpClient::New();
  auto counter = std::make_shared<FrameCounter>();
  client->SetCallback(counter);

  testing::LoopbackListener listener;
  ASSERT_EQ(client->Connect("127.0.0.1", listener.port()), std::nullopt);
  testing::LoopbackPeer peer = listener.Accept();
  std::jthread echo([&] { Echo(peer.socket()); });
  ASSERT_TRUE(client->WaitForEvents(1, std::chrono::seconds(5)));
  counter->expectedLength = -1;
  manager->CallUpdate();  // ConnnectSuccess
  ASSERT_EQ(counter->wrong.load(), 1);
  counter->wrong = 0;

  // Frames up to 8192 bytes (payload + 2) come from the pools; larger ones are
  // allocated by design and are not part of steady traffic.
  const int sizes[] = {16, 300, 1500, 5000, 8190};
  std::vector<std::uint8_t> payloads[5];
  for (int s = 0; s < 5; ++s) payloads[s].assign(static_cast<std::size_t>(sizes[s]), 0x5A);

  // Rounds of single round trips and of bursts of 50 frames in flight.
  auto run = [&](int rounds) {
    for (int round = 0; round < rounds; ++round) {
      const auto& payload = payloads[round % 5];
      counter->expectedLength = static_cast<int>(payload.size());
      const int burst = round % 2 == 0 ? 1 : 50;
      const long target = counter->frames.load() + burst;
      for (int i = 0; i < burst; ++i) client->Send(payload);
      while (counter->frames.load() < target) {
        if (!client->WaitForEvents(1, std::chrono::seconds(5))) return false;
        manager->CallUpdate();
      }
    }
    return true;
  };
  ASSERT_TRUE(run(400));
  // Warm-up reaches the pools' high-water mark only as far as this run's
  // timing took it; fill them beyond what 50 frames in flight can use.
  {
    std::vector<TcpBytes> buffers;
    std::vector<std::unique_ptr<TcpReceiveMsg>> records;
    std::vector<std::unique_ptr<TcpSendMsg>> sends;
    for (int size : TcpCacheBuffer::CLASS_SIZES) {
      for (int i = 0; i < 200; ++i) buffers.push_back(TcpCacheBuffer::Get(size));
    }
    for (int i = 0; i < 200; ++i) records.push_back(TcpReceiveMsg::Get());
    for (int i = 0; i < 200; ++i) sends.push_back(TcpSendMsg::Get());
    for (auto& b : buffers) TcpCacheBuffer::Recycle(std::move(b));
    for (auto& r : records) TcpReceiveMsg::Recycle(std::move(r));
    for (auto& m : sends) TcpSendMsg::Recycle(std::move(m));
  }

  gAllocations = 0;
  gCounting = true;
  const bool ok = run(2000);
  gCounting = false;
  ASSERT_TRUE(ok);
  EXPECT_EQ(counter->wrong.load(), 0);
  EXPECT_EQ(counter->frames.load(), 400 / 2 * 51 + 2000 / 2 * 51);
  EXPECT_EQ(gAllocations.load(), 0) << "allocations during " << 2000 / 2 * 51 << " round trips";

  client->Close();
  echo.join();
}

}  // namespace
}  // namespace tessera
