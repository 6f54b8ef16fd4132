#pragma once
// The process-wide pool of frame buffers, in nine size classes, that every
// frame of every connection uses in both directions, so steady traffic
// allocates nothing. A request for n bytes gets an array of the smallest
// class that holds n (its contents are whatever its last user left); above
// 8192 bytes it gets an array of exactly n bytes that is never pooled.
//
// Threads: every function may be called from any thread; each pool is a
// TcpSafeQueue with its own lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessera {

// A byte array of the server connection. Empty stands for "no array".
using TcpBytes = std::vector<std::uint8_t>;

class TcpCacheBuffer {
 public:
  // The seventh class is 4196 bytes (not 4096): it serves 2049..4196.
  static constexpr std::array<int, 9> CLASS_SIZES{32, 64, 128, 256, 512, 1024, 2048, 4196, 8192};
  // Sizes the pools' storage only; a pool grows when more arrays come back.
  static constexpr std::array<std::size_t, 9> INITIAL_CAPACITIES{1024, 1024, 1024, 512, 512, 128, 64, 64, 64};

  // Empty for size <= 0.
  static TcpBytes Get(int size);
  // Keeps the array only when its length is exactly a class size; any other
  // array (or an empty one) is dropped.
  static void Recycle(TcpBytes bytes);

  // The class serving `size` bytes, or -1 for size <= 0 or above 8192.
  static int ClassIndex(int size);

  // Arrays waiting in the pool of one class.
  static std::size_t PooledCount(int classIndex);
  // Class-size arrays made by Get and not back in their pool: 0 again once
  // every user has returned its buffers (as long as nothing recycles arrays
  // it did not get from Get).
  static long OutstandingCount();
  // Drops every pooled array (reset between engines in tests).
  static void Clear();
};

}  // namespace tessera
