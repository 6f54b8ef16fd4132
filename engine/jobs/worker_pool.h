#pragma once
// The shared worker pool (zip extraction, body decompression, bundle opens)
// and the queue through which work finishes on the main thread.
// Work on a worker never touches scripts or scene objects: it posts a
// function to a MainThreadQueue, which the engine drains once per frame.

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
  explicit WorkerPool(std::size_t threads = 0);  // 0: hardware concurrency, at least 2
  ~WorkerPool();                                  // finishes queued jobs, then joins
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Thread-safe. A job that throws is caught; its message goes to the engine log.
  void Submit(std::function<void()> job);
  // Blocks until every job submitted so far has finished (tests, shutdown).
  void WaitIdle();
  std::size_t ThreadCount() const { return threads_.size(); }

 private:
  void Run(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  std::size_t running_ = 0;
  std::vector<std::jthread> threads_;
};

// Functions posted from any thread, run on the main thread by Drain().
// Drain swaps the queue under the lock and runs the functions after
// releasing it, so a function may post again (it runs at the next Drain).
class MainThreadQueue {
 public:
  void Post(std::function<void()> fn);
  // Runs everything posted before the call; returns how many ran.
  std::size_t Drain();
  std::size_t Pending() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> pending_;
};

}  // namespace tessera::engine
