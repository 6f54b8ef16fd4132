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
  explicit TcpSafeQueue(std::size_t initialCapacity) : _items(initialCapacity > 0 ? initialCapacity : 1) {}
  TcpSafeQueue(const TcpSafeQueue&) = delete;
  TcpSafeQueue& operator=(const TcpSafeQueue&) = delete;

  void Enqueue(T item) { EnqueueMoved(std::move(item)); }
  void EnqueueMoved(T&& item) {
    std::lock_guard lock(_mutex);
    std::size_t count = _count.load(std::memory_order_relaxed);
    if (count == _items.size()) Grow(count);
    std::size_t tail = _head + count;
    if (tail >= _items.size()) tail -= _items.size();
    _items[tail] = std::move(item);
    _count.store(count + 1, std::memory_order_release);
  }

  // The oldest item, or nullopt when the queue is empty.
  std::optional<T> Dequeue() {
    std::lock_guard lock(_mutex);
    std::size_t count = _count.load(std::memory_order_relaxed);
    if (count == 0) return std::nullopt;
    std::optional<T> item(std::move(_items[_head]));  // leaves the slot empty (vector, unique_ptr)
    if (++_head == _items.size()) _head = 0;
    _count.store(count - 1, std::memory_order_release);
    return item;
  }

  std::size_t Count() const { return _count.load(std::memory_order_acquire); }
  std::size_t Capacity() const {
    std::lock_guard lock(_mutex);
    return _items.size();
  }

 private:
  void Grow(std::size_t count) {
    std::vector<T> larger(_items.size() * 2);
    for (std::size_t i = 0; i < count; ++i) larger[i] = std::move(_items[(_head + i) % _items.size()]);
    _items = std::move(larger);
    _head = 0;
  }

  mutable TcpSpinLock _mutex;
  std::vector<T> _items;
  std::size_t _head = 0;
  std::atomic<std::size_t> _count{0};
};

}  // namespace tessera
