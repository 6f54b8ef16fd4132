#pragma once
// The pool behind TcpSendMsg and TcpReceiveMsg: records are taken from it
// or created, and come back after use, so steady traffic creates none.
// Threads: any; the pool is a TcpSafeQueue.

#include <atomic>
#include <memory>

#include "net/tcp_safe_queue.h"

namespace tessera {

template <class T>
class TcpRecordPool {
 public:
  explicit TcpRecordPool(std::size_t initialCapacity) : queue_(initialCapacity) {}

  std::unique_ptr<T> Get() {
    outstanding_.fetch_add(1, std::memory_order_relaxed);
    if (auto pooled = queue_.Dequeue()) return std::move(*pooled);
    return std::make_unique<T>();
  }
  // The record must already be cleared.
  void Put(std::unique_ptr<T> record) {
    outstanding_.fetch_sub(1, std::memory_order_relaxed);
    queue_.Enqueue(std::move(record));
  }

  std::size_t PooledCount() const { return queue_.Count(); }
  // Records taken and not yet given back.
  long OutstandingCount() const { return outstanding_.load(std::memory_order_relaxed); }
  void Clear() {
    while (queue_.Dequeue()) {
    }
  }

 private:
  TcpSafeQueue<std::unique_ptr<T>> queue_;
  std::atomic<long> outstanding_{0};
};

}  // namespace tessera
