#pragma once
// ThreadManager: starts each added ThreadTask on a thread of its own and
// brings its finish action back to the main thread, during a check run
// every 0.1 s of real time by the repeating CSTimer task
// "ThreadManagerTimerTask" (registered on the first AddThread).
//
// The check walks the tasks from the last to the first: None -> Start;
// Starting -> nothing; Finished -> ActiveFinished; Dead -> removed. So a
// finish action runs at the first check after its work finished, and the
// task leaves the list one check later. Main thread only.
//
// One instance per engine: it is dropped (waiting for running threads) when
// the engine is torn down.

#include <memory>
#include <string_view>
#include <vector>

#include "io/thread_task.h"

namespace tessera {

class ThreadManager {
 public:
  static constexpr std::string_view ThreadManagerTimerTask = "ThreadManagerTimerTask";
  static constexpr float CHECK_INTERVAL_SECONDS = 0.1f;

  static ThreadManager& Instance();

  // The task starts at the next check.
  void AddThread(std::shared_ptr<ThreadTask> task);
  // One check (the timer task runs it).
  void Check();
  size_t Count() const { return _threadList.size(); }

  ThreadManager() = default;
  ~ThreadManager();  // waits for the threads of listed tasks
  ThreadManager(const ThreadManager&) = delete;
  ThreadManager& operator=(const ThreadManager&) = delete;

 private:
  std::vector<std::shared_ptr<ThreadTask>> _threadList;
  bool _hasSetTimerTask = false;
};

}  // namespace tessera
