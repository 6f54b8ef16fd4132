/*
 * Reuses byte arrays in nine fixed lengths. Get maps a size to its class, then takes a waiting
 * array or makes a new one; Recycle finds the class again from the array's length alone. Pools and
 * counters are shared by all threads, and arrays made minus arrays waiting gives those still in
 * use.
 */
#include "net/tcp_cache_buffer.h"

#include <atomic>
#include <bit>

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
  // Arrays made at a class size by Get; the pools' own counts say how many
  // of them are back, so Get and Recycle touch no shared counter.
  std::array<std::atomic<long>, 9> created{};
};

// Built on first use, once even when threads race for it, so static initialisers elsewhere can use
// the pools too.
[[gnu::always_inline]] inline Pools& ThePools() {
  static Pools pools;
  return pools;
}

}  // namespace

int TcpCacheBuffer::ClassIndex(int size) {
  if (size <= 0 || size > CLASS_SIZES.back()) return -1;
  if (size <= 32) return 0;
  // Without this line the formula below would put 4097..4196 in the last class: for 4100,
  // bit_width(4099) is 13, and 13 - 5 = 8.
  if (size > 2048 && size <= 4196) return 7;  // the 4196-byte class
  // 33..64 -> 1, 65..128 -> 2, ..., 4197..8192 -> 8
  return std::bit_width(static_cast<unsigned>(size - 1)) - 5;
}

TcpBytes TcpCacheBuffer::Get(int size) {
  if (size <= 0) return {};
  int index = ClassIndex(size);
  if (index < 0) return TcpBytes(static_cast<std::size_t>(size));
  Pools& pools = ThePools();
  if (auto pooled = pools.queues[index].Dequeue()) return std::move(*pooled);
  pools.created[index].fetch_add(1, std::memory_order_relaxed);
  return TcpBytes(static_cast<std::size_t>(CLASS_SIZES[index]));
}

// The length is the only record of the class, so an array resized to a length outside the classes
// is dropped here and stays in OutstandingCount.
void TcpCacheBuffer::Recycle(TcpBytes bytes) {
  int index;
  switch (bytes.size()) {
    case 32: index = 0; break;
    case 64: index = 1; break;
    case 128: index = 2; break;
    case 256: index = 3; break;
    case 512: index = 4; break;
    case 1024: index = 5; break;
    case 2048: index = 6; break;
    case 4196: index = 7; break;
    case 8192: index = 8; break;
    default: return;  // not a class size (or empty): dropped
  }
  ThePools().queues[index].EnqueueMoved(std::move(bytes));
}

std::size_t TcpCacheBuffer::PooledCount(int classIndex) {
  if (classIndex < 0 || classIndex >= static_cast<int>(CLASS_SIZES.size())) return 0;
  return ThePools().queues[classIndex].Count();
}

long TcpCacheBuffer::OutstandingCount() {
  Pools& pools = ThePools();
  long outstanding = 0;
  for (std::size_t i = 0; i < pools.queues.size(); ++i) {
    outstanding += pools.created[i].load(std::memory_order_relaxed) - static_cast<long>(pools.queues[i].Count());
  }
  return outstanding;
}

void TcpCacheBuffer::Clear() {
  Pools& pools = ThePools();
  // Lowering the counter per dropped array keeps OutstandingCount unchanged: 5 made with 3 waiting
  // becomes 2 made with 0 waiting, still 2.
  for (std::size_t i = 0; i < pools.queues.size(); ++i) {
    while (pools.queues[i].Dequeue()) pools.created[i].fetch_sub(1, std::memory_order_relaxed);
  }
}

}  // namespace tessera
