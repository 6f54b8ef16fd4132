/*
 * Runs work on a thread of its own and reports back through one atomic state. The work marks
 * itself finished, after which ActiveFinished runs the finish action on its caller's thread.
 */
#include "io/thread_task.h"

#include <stdexcept>

#include "logging/game_debug.h"

namespace tessera {

ThreadTask::ThreadTask(TargetAction targetAction, FinishedAction finishedAction)
    : _targetAction(std::move(targetAction)), _finishedAction(std::move(finishedAction)) {}

ThreadTask::~ThreadTask() { Wait(); }

void ThreadTask::Start() {
  // Stored before the thread exists; stored afterwards, it could overwrite the Finished of very
  // short work.
  _state.store(ThreadState::Starting, std::memory_order_release);
  _thread = std::thread([this] {
    try {
      Run();
    } catch (const std::exception& e) {
      GameDebug::LogException(e);
    } catch (...) {
      GameDebug::LogException(std::runtime_error("unknown exception in a thread task"));
    }
  });
}

void ThreadTask::Run() {
  if (_targetAction) {
    _targetAction(*this);
  } else {
    SetFinished();
  }
}

void ThreadTask::ActiveFinished() {
  // Dead comes first, so an action that throws is still not called again.
  _state.store(ThreadState::Dead, std::memory_order_release);
  try {
    Finish();
  } catch (const std::exception& e) {
    GameDebug::LogException(e);
  } catch (...) {
    GameDebug::LogException(std::runtime_error("unknown exception in a finish action"));
  }
}

void ThreadTask::Finish() {
  if (_finishedAction) _finishedAction();
}

void ThreadTask::Wait() {
  if (_thread.joinable() && _thread.get_id() != std::this_thread::get_id()) _thread.join();
}

}  // namespace tessera
