#include "engine/jobs/worker_pool.h"

#include <algorithm>
#include <chrono>

#include "engine/jobs/cpu_count.h"
#include "engine/log/engine_log.h"

namespace tessera::engine {
namespace {

// How long an idle worker watches the queue before it sleeps: longer than
// the main thread takes to turn one burst of results into the next burst
// of jobs, short enough that an idle pool costs nothing noticeable.
constexpr auto WATCH_TIME = std::chrono::microseconds(50);
// Workers watching at once: enough to start a burst's first jobs at once
// while the sleepers it needs wake, few enough not to crowd a small phone.
constexpr std::size_t MAX_WATCHING = 2;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("yield");
#else
  std::this_thread::yield();
#endif
}

}  // namespace

std::size_t WorkerPool::DefaultThreadCount() { return std::max<std::size_t>(2, UsableCpuCount()); }

WorkerPool::WorkerPool(std::size_t threads) {
  if (threads == 0) threads = DefaultThreadCount();
  maxWatching_ = std::min(threads, MAX_WATCHING);
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    threads_.emplace_back([this] { Run(); });
  }
}

WorkerPool::~WorkerPool() {
  WaitIdle();
  {
    std::lock_guard lock(mutex_);
    stopping_.store(true, std::memory_order_release);
  }
  wake_.notify_all();
  threads_.clear();
}

void WorkerPool::Submit(std::function<void()> job) {
  bool wake;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    queued_.store(jobs_.size(), std::memory_order_release);
    // Each watching worker takes the lock and looks at the queue before it
    // sleeps, so it will take one job; only jobs beyond those wake a
    // sleeper, one each. A watcher the system has paused delays at most
    // the jobs it was counted for.
    wake = jobs_.size() > watching_;
  }
  if (wake) wake_.notify_one();
}

void WorkerPool::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return jobs_.empty() && running_ == 0; });
}

bool WorkerPool::WatchForWork() const {
  const auto until = std::chrono::steady_clock::now() + WATCH_TIME;
  for (unsigned i = 1;; ++i) {
    if (queued_.load(std::memory_order_acquire) > 0 || stopping_.load(std::memory_order_acquire)) return true;
    CpuRelax();
    if (i % 64 == 0 && std::chrono::steady_clock::now() >= until) return false;
  }
}

void WorkerPool::Run() {
  std::unique_lock lock(mutex_);
  bool watched = false;  // the last watch ran out without finding work
  for (;;) {
    if (!jobs_.empty()) {
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      queued_.store(jobs_.size(), std::memory_order_relaxed);
      ++running_;
      lock.unlock();
      try {
        job();
      } catch (const std::exception& e) {
        EngineLog::LogException(e);
      } catch (...) {
        EngineLog::LogError("worker job threw a non-standard exception");
      }
      job = nullptr;  // what the job holds goes before the pool counts it done
      lock.lock();
      --running_;
      if (jobs_.empty() && running_ == 0) idle_.notify_all();
      watched = false;
      continue;
    }
    if (stopping_.load(std::memory_order_relaxed)) return;
    if (!watched && watching_ < maxWatching_) {
      ++watching_;
      lock.unlock();
      const bool found = WatchForWork();
      lock.lock();
      --watching_;  // under the lock, after which the queue is looked at again
      watched = !found;
      continue;
    }
    wake_.wait(lock);
    watched = false;
  }
}

void MainThreadQueue::Post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(fn));
  count_.store(pending_.size(), std::memory_order_release);
}

std::size_t MainThreadQueue::Drain() {
  if (count_.load(std::memory_order_acquire) == 0) return 0;
  // A function that drains again (a nested frame) gets a buffer of its own.
  std::vector<std::function<void()>> nested;
  const bool outer = !draining_;
  auto& ready = outer ? ready_ : nested;
  {
    std::lock_guard lock(mutex_);
    ready.swap(pending_);
    count_.store(0, std::memory_order_relaxed);
  }
  struct Finish {
    std::vector<std::function<void()>>& ready;
    bool& draining;
    bool outer;
    ~Finish() {
      ready.clear();  // keeps the room for the next swap
      if (outer) draining = false;
    }
  } finish{ready, draining_, outer};
  draining_ = true;
  // One function's exception is logged and the rest still run: they are
  // results other threads handed over and cannot be asked for again.
  for (auto& fn : ready) {
    try {
      fn();
    } catch (const std::exception& e) {
      EngineLog::LogException(e);
    } catch (...) {
      EngineLog::LogError("main-thread function threw a non-standard exception");
    }
  }
  return ready.size();
}

std::size_t MainThreadQueue::Pending() const { return count_.load(std::memory_order_acquire); }

}  // namespace tessera::engine
