/*
 * Keeps two lists of named tasks, repeating timers and countdowns, and advances both on each
 * Update by the engine's frame times. Setup calls look a task up by name and restart it, or append
 * a new one; cancelling only marks it. A pass calls the handlers that are due and gathers the
 * tasks it finds invalid, which are purged after the loop, so handlers can set up or cancel tasks
 * in mid-pass without shifting the indices.
 */
#include "timing/timer_service.h"

#include <algorithm>

#include "engine/engine.h"

namespace tessera {
namespace {

constexpr size_t INITIAL_CAPACITY = 32;

// Linear search that ignores `isValid`: a cancelled or finished task is still found until the next
// pass drops it.
template <class T>
std::shared_ptr<T> FindByName(const std::vector<std::shared_ptr<T>>& tasks, std::string_view name) {
  auto it = std::find_if(tasks.begin(), tasks.end(), [&](const auto& t) { return t->taskName == name; });
  return it == tasks.end() ? nullptr : *it;
}

template <class T>
bool SetPause(const std::shared_ptr<T>& task, bool paused) {
  if (!task) return false;
  task->isPause = paused;
  return true;
}

float FrameTime(const Task& task, float scaledDt, float realDt) { return task.timeScale ? scaledDt : realDt; }

// Drops the tasks still invalid; one set up again after it was found invalid
// in this pass stays.
template <class T>
void Purge(std::vector<std::shared_ptr<T>>& tasks, std::vector<std::shared_ptr<T>>& toRemove) {
  for (const auto& task : toRemove) {
    if (task->isValid) continue;
    // Callers may still hold the task, so its handlers, and whatever they captured, are released
    // here and not with the object.
    task->Dispose();
    // Matches by pointer, and does nothing when a handler has already emptied the list.
    std::erase(tasks, task);
  }
  toRemove.clear();
}

}  // namespace

TimerService::TimerService(CdTask::Registrar registrar) : _registrar(registrar) {
  _timerTasks.reserve(INITIAL_CAPACITY);
  _cdTasks.reserve(INITIAL_CAPACITY);
}

std::shared_ptr<TimerTask> TimerService::SetupTimer(std::string_view taskName, OnTimerUpdate onUpdate,
                                                    float updateFrequence, bool timeScale) {
  if (taskName.empty()) return nullptr;
  auto task = GetTimerTask(taskName);
  if (!task) {
    task = std::make_shared<TimerTask>(std::string(taskName));
    _timerTasks.push_back(task);
  }
  task->Reset(std::move(onUpdate), updateFrequence, timeScale);
  return task;
}

std::shared_ptr<CdTask> TimerService::SetupCoolDown(std::string_view taskName, float totalTime, OnCdUpdate onUpdate,
                                                    OnCdFinish onFinished, float updateFrequence,
                                                    bool timeScale) {
  if (taskName.empty()) return nullptr;
  // Finishes inside this call, before any lookup: a countdown already running under this name is
  // left as it is.
  if (totalTime <= 0) {
    if (onFinished) onFinished();
    return nullptr;
  }
  auto task = GetCdTask(taskName);
  if (!task) task = std::make_shared<CdTask>(std::string(taskName), _registrar);
  task->Reset(totalTime, std::move(onUpdate), std::move(onFinished), updateFrequence, timeScale);
  // Does nothing when Reset has already listed the task through its registrar; in a service
  // without one, this is the call that lists a new task.
  AddCdIfAbsent(task);
  return task;
}

// Compares names, not pointers, which keeps names unique: a dropped countdown cannot come back
// while another of its name is listed.
bool TimerService::AddCdIfAbsent(const std::shared_ptr<CdTask>& task) {
  if (!task || GetCdTask(task->taskName)) return false;
  _cdTasks.push_back(task);
  return true;
}

std::shared_ptr<TimerTask> TimerService::GetTimerTask(std::string_view taskName) const {
  return FindByName(_timerTasks, taskName);
}

std::shared_ptr<CdTask> TimerService::GetCdTask(std::string_view taskName) const {
  return FindByName(_cdTasks, taskName);
}

bool TimerService::PauseTimer(std::string_view taskName) { return SetPause(GetTimerTask(taskName), true); }
bool TimerService::ResumeTimer(std::string_view taskName) { return SetPause(GetTimerTask(taskName), false); }
bool TimerService::PauseCd(std::string_view taskName) { return SetPause(GetCdTask(taskName), true); }
bool TimerService::ResumeCd(std::string_view taskName) { return SetPause(GetCdTask(taskName), false); }

void TimerService::CancelTimer(std::string_view taskName) {
  if (auto task = GetTimerTask(taskName)) task->Cancel();
}

void TimerService::CancelCd(std::string_view taskName) {
  if (auto task = GetCdTask(taskName)) task->Cancel();
}

// Zero can mean an unknown name as well as a finished countdown.
float TimerService::GetRemainTime(std::string_view taskName) const {
  auto task = GetCdTask(taskName);
  return task ? task->remainTime : 0.0f;
}

void TimerService::AddTimerUpdateHandler(std::string_view taskName, const OnTimerUpdate& handler) {
  if (auto task = GetTimerTask(taskName)) task->onUpdate.Add(handler);
}

void TimerService::RemoveTimerUpdateHandler(std::string_view taskName, const OnTimerUpdate& handler) {
  if (auto task = GetTimerTask(taskName)) task->onUpdate.Remove(handler);
}

void TimerService::AddCdUpdateHandler(std::string_view taskName, const OnCdUpdate& handler) {
  if (auto task = GetCdTask(taskName)) task->onUpdate.Add(handler);
}

void TimerService::RemoveCdUpdateHandler(std::string_view taskName, const OnCdUpdate& handler) {
  if (auto task = GetCdTask(taskName)) task->onUpdate.Remove(handler);
}

void TimerService::AddCdFinishHandler(std::string_view taskName, const OnCdFinish& handler) {
  if (auto task = GetCdTask(taskName)) task->onFinished.Add(handler);
}

void TimerService::RemoveCdFinishHandler(std::string_view taskName, const OnCdFinish& handler) {
  if (auto task = GetCdTask(taskName)) task->onFinished.Remove(handler);
}

// Only empties the lists: tasks that a caller still holds are not cancelled and keep their
// handlers.
void TimerService::Dispose() {
  _timerTasks.clear();
  _cdTasks.clear();
}

void TimerService::Update() {
  const auto& time = engine::Engine::Current().time();
  RunTimers(time.deltaTime(), time.unscaledDeltaTime());
  RunCountdowns(time.deltaTime(), time.unscaledDeltaTime());
}

// Tasks appended by a handler wait for the next frame; the bound on the live
// size keeps the pass safe when a handler empties the list.
void TimerService::RunTimers(float scaledDt, float realDt) {
  _timerToRemove.clear();  // left over when a handler threw in the last pass
  const size_t count = _timerTasks.size();
  for (size_t i = 0; i < count && i < _timerTasks.size(); ++i) {
    // Holds its own reference: a handler may empty the list or make it reallocate, and the task
    // must outlive the call.
    std::shared_ptr<TimerTask> task = _timerTasks[i];
    if (!task->isValid) {
      _timerToRemove.push_back(std::move(task));
      continue;
    }
    if (task->isPause) continue;
    task->cumulativeTime += FrameTime(*task, scaledDt, realDt);
    if (task->cumulativeTime >= task->updateFrequence) {
      // Cleared before the call, so a handler that throws does not leave the task due again at
      // once.
      task->cumulativeTime = 0;  // the excess is dropped: at most one call per frame
      task->DoUpdate();
    }
  }
  Purge(_timerTasks, _timerToRemove);
}

void TimerService::RunCountdowns(float scaledDt, float realDt) {
  _coolDownToRemove.clear();
  const size_t count = _cdTasks.size();
  for (size_t i = 0; i < count && i < _cdTasks.size(); ++i) {
    std::shared_ptr<CdTask> task = _cdTasks[i];
    if (!task->isValid) {
      _coolDownToRemove.push_back(std::move(task));
      continue;
    }
    if (task->isPause) continue;
    const float dt = FrameTime(*task, scaledDt, realDt);
    task->remainTime -= dt;
    if (task->remainTime <= 0) {
      task->remainTime = 0;
      // Set before the handlers run, so that a restart from the finish handler is not overwritten.
      // The task is not queued for removal here: the next pass finds it invalid, unless it was
      // restarted, and drops it.
      task->isValid = false;
      task->DoUpdate();
      task->DoFinish();
    } else {
      // Reports at most once per frame: a 1 s countdown with 0.3 s frames and a 0.5 s interval
      // reports 0.4 in frame 2, then 0 in frame 4 through the branch above.
      task->cumulativeTime += dt;
      if (task->cumulativeTime >= task->updateFrequence) {
        task->cumulativeTime = 0;
        task->DoUpdate();
      }
    }
  }
  Purge(_cdTasks, _coolDownToRemove);
}

}  // namespace tessera
