#pragma once
// Handlers with an identity, and multicast chains of them.
//
// A Handler wraps a callable once; its copies share one identity, so the
// same handler can later be found in a chain and removed, or kept from
// being attached twice. Two handlers made from the same lambda separately
// are different handlers. A default-constructed Handler is empty (null).

#include <algorithm>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace tessera {

template <class... Args>
class Handler {
 public:
  Handler() = default;
  Handler(std::nullptr_t) {}  // NOLINT: reads as "no handler"
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, Handler> && std::is_invocable_v<F&, Args...>)
  Handler(F&& f)  // NOLINT: implicit from any callable is the point
      : fn_(std::make_shared<std::function<void(Args...)>>(std::forward<F>(f))) {}

  void operator()(Args... args) const { (*fn_)(args...); }
  explicit operator bool() const { return fn_ != nullptr; }
  friend bool operator==(const Handler& a, const Handler& b) { return a.fn_ == b.fn_; }

 private:
  std::shared_ptr<const std::function<void(Args...)>> fn_;
};

// Handlers called in the order attached. Invoking works on a snapshot, so a
// handler may change the chain it is called from; the change applies to the
// next invocation.
template <class... Args>
class HandlerChain {
 public:
  using Item = Handler<Args...>;

  // Replaces the whole chain by one handler (none for an empty one).
  void Set(Item only) {
    handlers_.clear();
    if (only) handlers_.push_back(std::move(only));
  }
  // Appends the handler, first taking it out if it was attached already.
  void Add(const Item& handler) {
    if (!handler) return;
    Remove(handler);
    handlers_.push_back(handler);
  }
  void Remove(const Item& handler) { std::erase(handlers_, handler); }
  void Clear() { handlers_.clear(); }

  bool empty() const { return handlers_.empty(); }
  size_t size() const { return handlers_.size(); }
  explicit operator bool() const { return !empty(); }

  void operator()(Args... args) const {
    if (handlers_.empty()) return;
    auto snapshot = handlers_;
    for (const auto& h : snapshot) h(args...);
  }

 private:
  std::vector<Item> handlers_;
};

}  // namespace tessera
