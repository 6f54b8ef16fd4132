#pragma once
// A lock-guarded FIFO queue for the buffer and record pools and for each
// connection's event queue. Storage is a ring that is sized up front and
// only grows (doubling) when more items are queued than it holds, so a
// steady flow of items allocates nothing.
//
// Threads: Enqueue and Dequeue may be called from any thread; each takes the
// queue's own lock for its duration and no other lock. The lock is a spin
// lock (it is held for a few instructions and almost never contended, and
// taking it costs one atomic exchange); a waiter yields its time slice
// after a short spin. Count reads without the lock: a hint, exact only for
// the one thread that dequeues.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tessera {

// The lock of one queue.
class TcpSpinLock {
 public:
  void lock() {
    for (int spins = 0; _held.exchange(true, std::memory_order_acquire); ++spins) {
      while (_held.load(std::memory_order_relaxed)) {
        if (++spins > 64) std::this_thread::yield();
      }
    }
  }
  void unlock() { _held.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> _held{false};
};

template <class T>
class TcpSafeQueue {
 public:
  explicit TcpSafeQueue(std::size_t initialCapacity) : items_(initialCapacity > 0 ? initialCapacity : 1) {}
  TcpSafeQueue(const TcpSafeQueue&) = delete;
  TcpSafeQueue& operator=(const TcpSafeQueue&) = delete;

  void Enqueue(T item) { EnqueueMoved(std::move(item)); }
  void EnqueueMoved(T&& item) {
    std::lock_guard lock(mutex_);
    std::size_t count = count_.load(std::memory_order_relaxed);
    if (count == items_.size()) Grow(count);
    std::size_t tail = head_ + count;
    if (tail >= items_.size()) tail -= items_.size();
    items_[tail] = std::move(item);
    count_.store(count + 1, std::memory_order_release);
  }

  // The oldest item, or nullopt when the queue is empty.
  std::optional<T> Dequeue() {
    std::lock_guard lock(mutex_);
    std::size_t count = count_.load(std::memory_order_relaxed);
    if (count == 0) return std::nullopt;
    std::optional<T> item(std::move(items_[head_]));  // leaves the slot empty (vector, unique_ptr)
    if (++head_ == items_.size()) head_ = 0;
    count_.store(count - 1, std::memory_order_release);
    return item;
  }

  std::size_t Count() const { return count_.load(std::memory_order_acquire); }
  std::size_t Capacity() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

 private:
  void Grow(std::size_t count) {
    std::vector<T> larger(items_.size() * 2);
    for (std::size_t i = 0; i < count; ++i) larger[i] = std::move(items_[(head_ + i) % items_.size()]);
    items_ = std::move(larger);
    head_ = 0;
  }

  mutable TcpSpinLock mutex_;
  std::vector<T> items_;
  std::size_t head_ = 0;
  std::atomic<std::size_t> count_{0};
};

}  // namespace tessera
