#pragma once
// A priority queue that returns the lowest priority value first and equal
// values in order of arrival.

#include <cstdint>
#include <queue>
#include <vector>

namespace tessera {

template <class T>
class StablePriorityQueue {
 public:
  void Push(T value, int priority) { heap_.push({priority, next_++, std::move(value)}); }
  // Precondition: !empty().
  T Pop() {
    T value = std::move(const_cast<Item&>(heap_.top()).value);
    heap_.pop();
    return value;
  }
  bool empty() const { return heap_.empty(); }
  size_t size() const { return heap_.size(); }

 private:
  struct Item {
    int priority;
    uint64_t order;
    T value;
    // std::priority_queue puts the greatest on top: "greater" means later.
    bool operator<(const Item& o) const { return priority != o.priority ? priority > o.priority : order > o.order; }
  };
  std::priority_queue<Item> heap_;
  uint64_t next_ = 0;
};

}  // namespace tessera
