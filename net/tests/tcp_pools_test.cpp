/*
 * Covers the pieces that carry data between threads: the byte buffer pool, the pooled receive and
 * send records, and the queue. The pools are static and keep their contents between tests, so the
 * tests compare counts with a baseline or drain a pool first, and return what they took. A record
 * owns its buffer, so recycling the record gives back both. The queue is exercised first on one
 * thread, then with four producers and one consumer.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "net/tcp_cache_buffer.h"
#include "net/tcp_receive_msg.h"
#include "net/tcp_safe_queue.h"
#include "net/tcp_send_msg.h"

namespace tessera {
namespace {

// Requests round up to a class, for example 33 to 64 and 2049 to 4196. Above 8192 there is no
// class and the array has exactly the requested size; zero and negative requests give an empty
// one.
TEST(TcpCacheBufferTest, ServesTheSmallestClassThatHoldsTheRequest) {
  struct Case {
    int request;
    std::size_t length;
  };
  const Case cases[] = {{0, 0},        {-5, 0},       {1, 32},       {32, 32},      {33, 64},
                        {129, 256},    {1024, 1024},  {2049, 4196},  {4196, 4196},  {4197, 8192},
                        {8192, 8192},  {8193, 8193},  {70000, 70000}};
  for (const Case& c : cases) {
    TcpBytes bytes = TcpCacheBuffer::Get(c.request);
    EXPECT_EQ(bytes.size(), c.length) << c.request;
    TcpCacheBuffer::Recycle(std::move(bytes));
  }
}

TEST(TcpCacheBufferTest, KeepsOnlyArraysOfAClassSize) {
  const int c64 = TcpCacheBuffer::ClassIndex(64);
  const long outstanding = TcpCacheBuffer::OutstandingCount();
  // Start from an empty 64-byte pool.
  std::vector<TcpBytes> held;
  while (TcpCacheBuffer::PooledCount(c64) > 0) held.push_back(TcpCacheBuffer::Get(64));

  // With the pool drained, 40 rounds up to a 64-byte array that goes back as the only pooled one.
  // The next Get must return that same storage, which the saved pointer proves.
  TcpBytes bytes = TcpCacheBuffer::Get(40);
  const std::uint8_t* storage = bytes.data();
  EXPECT_EQ(TcpCacheBuffer::OutstandingCount(), outstanding + static_cast<long>(held.size()) + 1);
  TcpCacheBuffer::Recycle(std::move(bytes));
  EXPECT_EQ(TcpCacheBuffer::PooledCount(c64), 1u);
  TcpBytes again = TcpCacheBuffer::Get(64);
  EXPECT_EQ(again.data(), storage);
  held.push_back(std::move(again));
  for (auto& h : held) TcpCacheBuffer::Recycle(std::move(h));
  EXPECT_EQ(TcpCacheBuffer::OutstandingCount(), outstanding);

  // A 100-byte array and one above 8192 bytes are dropped.
  const int c128 = TcpCacheBuffer::ClassIndex(100);
  const std::size_t pooled128 = TcpCacheBuffer::PooledCount(c128);
  // This array did not come from Get, so dropping it must not lower the outstanding count. The
  // 8193-byte one did, and its Get and Recycle must cancel out.
  TcpCacheBuffer::Recycle(TcpBytes(100));
  TcpCacheBuffer::Recycle(TcpCacheBuffer::Get(8193));
  TcpCacheBuffer::Recycle({});
  EXPECT_EQ(TcpCacheBuffer::PooledCount(c128), pooled128);
  EXPECT_EQ(TcpCacheBuffer::OutstandingCount(), outstanding);
}

TEST(TcpRecordPoolTest, RecycleClearsTheRecordAndReturnsItsBuffer) {
  const long buffers = TcpCacheBuffer::OutstandingCount();
  const long records = TcpReceiveMsg::msgQueue().OutstandingCount();
  auto msg = TcpReceiveMsg::Get();
  msg->tcpEvent = TcpEvent::ReceiveMessage;
  msg->data = TcpCacheBuffer::Get(10);
  msg->length = 10;
  // Kept only to compare addresses after ownership has moved to the pool.
  TcpReceiveMsg* raw = msg.get();
  TcpReceiveMsg::Recycle(std::move(msg));
  TcpReceiveMsg::Recycle(nullptr);
  EXPECT_EQ(TcpCacheBuffer::OutstandingCount(), buffers);
  EXPECT_EQ(TcpReceiveMsg::msgQueue().OutstandingCount(), records);

  std::vector<std::unique_ptr<TcpReceiveMsg>> all;
  while (TcpReceiveMsg::msgQueue().PooledCount() > 0) all.push_back(TcpReceiveMsg::Get());
  // Draining puts the record recycled above last, because the pool hands out the one returned
  // longest ago first. It must come back with its fields cleared, or a new user would see the old
  // event and length.
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().get(), raw);
  EXPECT_EQ(all.back()->tcpEvent, TcpEvent::None);
  EXPECT_TRUE(all.back()->data.empty());
  EXPECT_EQ(all.back()->length, 0);
  for (auto& m : all) TcpReceiveMsg::Recycle(std::move(m));

  auto send = TcpSendMsg::Get();
  send->data = TcpCacheBuffer::Get(3000);
  send->length = 3000;
  TcpSendMsg::Recycle(std::move(send));
  EXPECT_EQ(TcpCacheBuffer::OutstandingCount(), buffers);
  EXPECT_EQ(TcpSendMsg::msgQueue().OutstandingCount(), 0);
}

TEST(TcpSafeQueueTest, KeepsFifoOrderAcrossGrowthAndProducers) {
  TcpSafeQueue<int> queue(4);
  EXPECT_FALSE(queue.Dequeue().has_value());
  for (int round = 0; round < 3; ++round) {
    // Ten items exceed the initial capacity of 4, so the queue grows while holding data. Thirty
    // pass through in all but at most ten at a time, so the capacity stays at 16 and does not
    // follow the total.
    for (int i = 0; i < 10; ++i) queue.Enqueue(round * 100 + i);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(queue.Dequeue(), round * 100 + i);
    for (int i = 7; i < 10; ++i) EXPECT_EQ(queue.Dequeue(), round * 100 + i);
  }
  EXPECT_EQ(queue.Count(), 0u);
  EXPECT_EQ(queue.Capacity(), 16u);

  // Four producers and this thread as the one consumer: each producer's
  // items come out in its order, none lost or doubled.
  constexpr int kPerProducer = 20000;
  {
    // Declared after the queue and inside its own scope: jthread joins on destruction, so the
    // producers are finished before the last Dequeue and before the queue goes away, even if an
    // ASSERT returns early.
    std::vector<std::jthread> producers;
    for (int p = 0; p < 4; ++p) {
      producers.emplace_back([&queue, p] {
        for (int i = 0; i < kPerProducer; ++i) queue.Enqueue(p * kPerProducer + i);
      });
    }
    int next[4] = {0, 0, 0, 0};
    int received = 0;
    while (received < 4 * kPerProducer) {
      if (auto item = queue.Dequeue()) {
        // The value encodes its origin: 45000 is item 5000 of producer 2. Only the order within
        // one producer is checked, since the interleaving between them is up to the scheduler.
        int p = *item / kPerProducer;
        ASSERT_EQ(*item % kPerProducer, next[p]);
        ++next[p];
        ++received;
      }
    }
  }
  EXPECT_FALSE(queue.Dequeue().has_value());
}

}  // namespace
}  // namespace tessera
