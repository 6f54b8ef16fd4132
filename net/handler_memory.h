#pragma once
// Fixed storage for one outstanding asio operation at a time, so that the
// steady cycle of receives, writes and write wake-ups allocates nothing.
// An operation that finds the slot taken (or too small) falls back to the
// heap. Allocation and release may happen on different threads.

#include <atomic>
#include <cstddef>
#include <new>

namespace tessera {

class HandlerMemory {
 public:
  HandlerMemory() = default;
  HandlerMemory(const HandlerMemory&) = delete;
  HandlerMemory& operator=(const HandlerMemory&) = delete;

  void* Allocate(std::size_t size) {
    if (size <= sizeof(_storage) && !_inUse.exchange(true, std::memory_order_acquire)) return _storage;
    return ::operator new(size);
  }
  void Deallocate(void* pointer) {
    if (pointer == _storage) {
      _inUse.store(false, std::memory_order_release);
    } else {
      ::operator delete(pointer);
    }
  }

 private:
  alignas(std::max_align_t) unsigned char _storage[1024];
  std::atomic<bool> _inUse{false};
};

// The allocator that hands an operation HandlerMemory (use with asio::bind_allocator).
template <class T>
class HandlerAllocator {
 public:
  using value_type = T;
  explicit HandlerAllocator(HandlerMemory& memory) : _memory(&memory) {}
  template <class U>
  HandlerAllocator(const HandlerAllocator<U>& other) noexcept : _memory(other._memory) {}

  T* allocate(std::size_t n) { return static_cast<T*>(_memory->Allocate(sizeof(T) * n)); }
  void deallocate(T* pointer, std::size_t) { _memory->Deallocate(pointer); }

  template <class U>
  bool operator==(const HandlerAllocator<U>& other) const noexcept {
    return _memory == other._memory;
  }

 private:
  template <class>
  friend class HandlerAllocator;
  HandlerMemory* _memory;
};

}  // namespace tessera
