#include "net/tcp_cache_buffer.h"

#include <atomic>

#include "net/tcp_safe_queue.h"

namespace tessera {
namespace {

struct Pools {
  std::array<TcpSafeQueue<TcpBytes>, 9> queues{
      TcpSafeQueue<TcpBytes>(TcpCacheBuffer::INITIAL_CAPACITIES[0]),
      TcpSafeQueue<TcpBytes>(TcpCacheBuffer::INITIAL_CAPACITIES[1]),
      TcpSafeQueue<TcpBytes>(TcpCacheBuffer::INITIAL_CAPACITIES[2]),
      TcpSafeQueue<TcpBytes>(TcpCacheBuffer::INITIAL_CAPACITIES[3]),
      TcpSafeQueue<TcpBytes>(TcpCacheBuffer::INITIAL_CAPACITIES[4]),
      TcpSafeQueue<TcpBytes>(TcpCacheBuffer::INITIAL_CAPACITIES[5]),
      TcpSafeQueue<TcpBytes>(TcpCacheBuffer::INITIAL_CAPACITIES[6]),
      TcpSafeQueue<TcpBytes>(TcpCacheBuffer::INITIAL_CAPACITIES[7]),
      TcpSafeQueue<TcpBytes>(TcpCacheBuffer::INITIAL_CAPACITIES[8]),
  };
  std::atomic<long> outstanding{0};
};

Pools& ThePools() {
  static Pools pools;
  return pools;
}

}  // namespace

int TcpCacheBuffer::ClassIndex(int size) {
  if (size <= 0) return -1;
  for (int i = 0; i < static_cast<int>(CLASS_SIZES.size()); ++i) {
    if (size <= CLASS_SIZES[i]) return i;
  }
  return -1;
}

TcpBytes TcpCacheBuffer::Get(int size) {
  if (size <= 0) return {};
  int index = ClassIndex(size);
  if (index < 0) return TcpBytes(static_cast<std::size_t>(size));
  Pools& pools = ThePools();
  pools.outstanding.fetch_add(1, std::memory_order_relaxed);
  if (auto pooled = pools.queues[index].Dequeue()) return std::move(*pooled);
  return TcpBytes(static_cast<std::size_t>(CLASS_SIZES[index]));
}

void TcpCacheBuffer::Recycle(TcpBytes bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(CLASS_SIZES.back())) return;
  int index = ClassIndex(static_cast<int>(bytes.size()));
  if (bytes.size() != static_cast<std::size_t>(CLASS_SIZES[index])) return;
  Pools& pools = ThePools();
  pools.outstanding.fetch_sub(1, std::memory_order_relaxed);
  pools.queues[index].Enqueue(std::move(bytes));
}

std::size_t TcpCacheBuffer::PooledCount(int classIndex) {
  if (classIndex < 0 || classIndex >= static_cast<int>(CLASS_SIZES.size())) return 0;
  return ThePools().queues[classIndex].Count();
}

long TcpCacheBuffer::OutstandingCount() { return ThePools().outstanding.load(std::memory_order_relaxed); }

void TcpCacheBuffer::Clear() {
  for (auto& queue : ThePools().queues) {
    while (queue.Dequeue()) {
    }
  }
}

}  // namespace tessera
