#pragma once
// UICallbackList: the callbacks a control calls on submit, change, click...
// Each callback is kept under a key (its owner), at most once per key, so a
// handler registering twice is called once. Execute() works on a copy, so
// callbacks may add or remove entries (or destroy the control) while running.

#include <functional>
#include <utility>
#include <vector>

namespace tessera::engine {

class UICallbackList {
 public:
  using Callback = std::function<void()>;

  // False (and nothing added) when `key` already has a callback.
  bool Add(const void* key, Callback callback) {
    if (Contains(key)) return false;
    entries_.emplace_back(key, std::move(callback));
    return true;
  }
  // Adds a callback without an owner (never merged with another).
  void Add(Callback callback) { entries_.emplace_back(nullptr, std::move(callback)); }
  bool Remove(const void* key) {
    return std::erase_if(entries_, [key](const auto& e) { return e.first == key && key != nullptr; }) > 0;
  }
  bool Contains(const void* key) const {
    if (!key) return false;
    for (const auto& e : entries_) {
      if (e.first == key) return true;
    }
    return false;
  }
  void Clear() { entries_.clear(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  void Execute() const {
    if (entries_.empty()) return;
    auto copy = entries_;
    for (auto& e : copy) {
      if (e.second) e.second();
    }
  }

 private:
  std::vector<std::pair<const void*, Callback>> entries_;
};

}  // namespace tessera::engine
