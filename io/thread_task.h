#pragma once
// ThreadTask: slow work on a dedicated thread of its own, whose finish
// action runs on the main thread (see ThreadManager, which starts tasks and
// delivers their finish actions).
//
// States: None -> Starting (thread running) -> Finished (work done, finish
// pending) -> Dead (finish action called) -> removed from the manager.
// The state is the only data shared between the task's thread and the main
// thread: the work writes Finished as its last action; the main thread
// writes every other state.

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace tessera {

enum class ThreadState { None = 0, Starting = 1, Finished = 2, Dead = 3 };

class ThreadTask {
 public:
  // Runs on the task's thread; must call SetFinished when done.
  using TargetAction = std::function<void(ThreadTask& task)>;
  // Runs on the main thread once the work has finished.
  using FinishedAction = std::function<void()>;

  // Without work the task only marks itself finished.
  explicit ThreadTask(TargetAction targetAction = nullptr, FinishedAction finishedAction = nullptr);
  virtual ~ThreadTask();  // waits for the thread
  ThreadTask(const ThreadTask&) = delete;
  ThreadTask& operator=(const ThreadTask&) = delete;

  ThreadState State() const { return _state.load(std::memory_order_acquire); }
  // Called by the work, on the task's thread, as its last action.
  void SetFinished() { _state.store(ThreadState::Finished, std::memory_order_release); }

  // Main thread: Starting, and a new thread that runs the work. An
  // exception escaping the work is logged as an exception.
  void Start();
  // Main thread: Dead, then the finish action; an exception from it is
  // logged and swallowed.
  void ActiveFinished();
  // Blocks until the work's thread has ended (shutdown, tests).
  void Wait();

 protected:
  // The work; by default the target action.
  virtual void Run();
  // The finish; by default the finished action.
  virtual void Finish();

 private:
  std::atomic<ThreadState> _state{ThreadState::None};
  TargetAction _targetAction;
  FinishedAction _finishedAction;
  std::thread _thread;
};

}  // namespace tessera
