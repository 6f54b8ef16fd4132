#pragma once
// The shared worker pool (zip extraction, body decompression, bundle opens)
// and the queue through which work finishes on the main thread.
// Work on a worker never touches scripts or scene objects: it posts a
// function to a MainThreadQueue, which the engine drains once per frame.
//
// Most work arrives in short bursts (a frame's bundle opens, a batch of
// files), so a worker that runs out of work first watches the queue for a
// moment (a bounded spin) before it sleeps: a job submitted then starts
// without a thread wake-up. Only a few workers watch at once, and a
// submitted job wakes one sleeping worker only when the watching ones are
// all spoken for, so no job wakes more than one thread.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessera::engine {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads = 0);  // 0: DefaultThreadCount()
  ~WorkerPool();                                  // finishes queued jobs, then joins
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Thread-safe. A job that throws is caught; its message goes to the engine log.
  void Submit(std::function<void()> job);
  // Blocks until every job submitted so far has finished (tests, shutdown).
  void WaitIdle();
  std::size_t ThreadCount() const { return threads_.size(); }
  // One thread per CPU the process may use (affinity, cgroup quota), at least 2.
  static std::size_t DefaultThreadCount();

 private:
  void Run();
  // Watches the queue without the lock until a job is queued, the pool
  // stops or the watch time is over; true unless the time ran out.
  bool WatchForWork() const;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;  // guarded by mutex_
  std::size_t running_ = 0;                 // guarded by mutex_
  std::size_t watching_ = 0;                // guarded by mutex_
  std::size_t maxWatching_ = 1;
  std::atomic<std::size_t> queued_{0};  // jobs_.size(), readable without the lock
  std::atomic<bool> stopping_{false};   // written under mutex_
  std::vector<std::jthread> threads_;
};

// Functions posted from any thread, run on the main thread by Drain().
// Drain swaps the queue under the lock and runs the functions after
// releasing it, so a function may post again (it runs at the next Drain).
// The two buffers trade places at each Drain and keep their room, so
// posting and draining allocate nothing for the queue itself once warm.
class MainThreadQueue {
 public:
  void Post(std::function<void()> fn);
  // Runs everything posted before the call; returns how many ran.
  std::size_t Drain();
  std::size_t Pending() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> pending_;  // guarded by mutex_
  std::atomic<std::size_t> count_{0};           // pending_.size(), readable without the lock
  std::vector<std::function<void()>> ready_;    // the draining thread's buffer
  bool draining_ = false;                       // the draining thread's
};

}  // namespace tessera::engine
