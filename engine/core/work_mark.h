#pragma once
// The frame's has-work list: one mark per service that a host's frame step
// pumps (input, network events, queued log lines, transfers, HUDs ...).
// Work reaching a service raises its mark; the host visits only services
// whose mark is up, and a service lowers its own mark when its step finds
// nothing to do, so an idle frame costs one load for all of them.
//
// Every piece of work must raise the mark, or it waits until something
// else does. Services therefore keep queued work in a MarkedList (which
// raises on every insert) or in a queue that raises on Push, never beside
// one. A new engine starts with every mark up, so each service's first step
// runs whatever it holds.
//
//   static inline const engine::WorkMark work;             // the service's mark
//   MarkedList<Client> added{work};                        // raises on push_back
//   if (work.raisedIn(WorkMark::Snapshot())) Service::CallUpdate();
//   ... in CallUpdate: if (work.LowerIfIdle([&] { return added.empty(); })) return;
//
// Raise may run on any thread; Lower and the host's reads on the main thread.

#include <atomic>
#include <cstdint>

namespace tessera::engine {

class WorkMark {
 public:
  WorkMark();
  WorkMark(const WorkMark&) = delete;
  WorkMark& operator=(const WorkMark&) = delete;

  void Raise() const noexcept { marks_.fetch_or(bit_, std::memory_order_release); }
  bool raised() const noexcept { return raisedIn(Snapshot()); }
  bool raisedIn(uint64_t snapshot) const noexcept { return (snapshot & bit_) != 0; }

  // Lowers the mark when `idle()` holds, and asks again once it is down:
  // work that another thread queued in between (before its Raise) keeps the
  // mark up. True when the mark was lowered.
  template <class Idle>
  bool LowerIfIdle(Idle&& idle) const {
    if (!idle()) return false;
    marks_.fetch_and(~bit_, std::memory_order_seq_cst);
    if (idle()) return true;
    Raise();
    return false;
  }

  // Every mark at once, for one frame step's decisions.
  static uint64_t Snapshot() noexcept { return marks_.load(std::memory_order_acquire); }
  // Each engine starts with every mark up.
  static void RaiseAll() noexcept { marks_.store(~uint64_t(0), std::memory_order_release); }

 private:
  static inline std::atomic<uint64_t> marks_{~uint64_t(0)};
  uint64_t bit_;
};

}  // namespace tessera::engine
