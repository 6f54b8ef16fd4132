#pragma once
// MarkedList<T>: a list of queued work that raises its service's WorkMark
// whenever something is added, so the work cannot be queued without the
// host seeing it. Reads go through items() or the usual vector calls;
// changing or removing items in place raises nothing (it adds no work).

#include <utility>
#include <vector>

#include "engine/core/work_mark.h"

namespace tessera::engine {

template <class T>
class MarkedList {
 public:
  explicit MarkedList(const WorkMark& mark) : mark_(&mark) {}

  void push_back(T value) {
    items_.push_back(std::move(value));
    mark_->Raise();
  }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    T& added = items_.emplace_back(std::forward<Args>(args)...);
    mark_->Raise();
    return added;
  }
  void clear() noexcept { items_.clear(); }
  // Hands the items over and leaves the list empty.
  std::vector<T> Take() { return std::exchange(items_, {}); }

  auto erase(typename std::vector<T>::const_iterator at) { return items_.erase(at); }
  size_t erase(const T& value) { return std::erase(items_, value); }

  const std::vector<T>& items() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  const T& operator[](size_t i) const { return items_[i]; }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }

 private:
  const WorkMark* mark_;
  std::vector<T> items_;
};

}  // namespace tessera::engine
