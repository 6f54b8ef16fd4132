/*
 * Moves listed tasks through their states, one step per timer pass. AddThread sets up the
 * repeating timer and appends the task; Check then starts it, runs its finish action and drops it
 * on separate passes. The list has no lock, so adding and checking belong on one thread.
 */
#include "io/thread_manager.h"

#include <string>

#include "engine/core/per_engine.h"
#include "logging/game_debug.h"
#include "engine/engine.h"
#include "timing/cs_timer.h"

namespace tessera {
namespace {

struct ManagerSlot {
  std::unique_ptr<ThreadManager> instance;
};

std::unique_ptr<ThreadManager>& Slot() { return engine::PerEngine<ManagerSlot>().instance; }

}  // namespace

ThreadManager& ThreadManager::Instance() {
  auto& slot = Slot();
  if (!slot) {
    slot = std::make_unique<ThreadManager>();
  }
  return *slot;
}

ThreadManager::~ThreadManager() {
  for (auto& task : _threadList) task->Wait();
}

void ThreadManager::AddThread(std::shared_ptr<ThreadTask> task) {
  if (!task) return;
  if (!_hasSetTimerTask) {
    if (CSTimer* timer = CSTimer::Instance()) {
      timer->SetupTimer(ThreadManagerTimerTask, [this] { Check(); }, CHECK_INTERVAL_SECONDS, false);
      _hasSetTimerTask = true;
    } else {
      GameDebug::LogError("ThreadManager: no CSTimer, tasks will not be checked");
    }
  }
  _threadList.push_back(std::move(task));
}

void ThreadManager::Check() {
  // Going down by index keeps the pass valid: an erase at i shifts only tasks already visited, and
  // a task appended by a finish action waits for the next pass.
  for (size_t i = _threadList.size(); i-- > 0;) {
    std::shared_ptr<ThreadTask> task = _threadList[i];  // a finish action may add tasks
    switch (task->State()) {
      case ThreadState::None:
        task->Start();
        break;
      case ThreadState::Starting:
        break;
      case ThreadState::Finished:
        task->ActiveFinished();
        break;
      case ThreadState::Dead:
        _threadList.erase(_threadList.begin() + std::ptrdiff_t(i));
        break;
    }
  }
}

}  // namespace tessera
