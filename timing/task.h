#pragma once
// Tasks of the timer services (Timer, CSTimer, JSTimer): repeating tasks that
// call their handlers every `updateFrequence` seconds, and countdowns that
// report the remaining time at that rate and call their finish handlers when
// they reach zero. Times are seconds as 32-bit floats.
//
// Tasks are shared: the service's list holds them and callers may keep the
// pointer a setup call returned. Main thread only.

#include <memory>
#include <string>

#include "timing/handler.h"

namespace tessera {

using OnTimerUpdate = Handler<>;
using OnCdUpdate = Handler<float>;  // remaining seconds
using OnCdFinish = Handler<>;

class Task {
 public:
  explicit Task(std::string name) : taskName(std::move(name)) {}
  virtual ~Task() = default;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  std::string taskName;         // unique within its service's list
  float updateFrequence = 0.1f; // seconds between handler calls
  float cumulativeTime = 0;     // seconds since the last handler call
  bool isPause = false;         // a paused task does not advance
  bool timeScale = false;       // true: scaled frame time; false: real time
  bool isValid = true;          // false: dropped at the service's next pass

  void Cancel() { isValid = false; }
  // Calls the update handlers once.
  virtual void DoUpdate() = 0;
  // Drops the handlers.
  virtual void Dispose() = 0;
};

class TimerTask : public Task {
 public:
  using Task::Task;

  HandlerChain<> onUpdate;

  // Back to valid and running from zero with these values.
  void Reset(OnTimerUpdate onUpdate, float updateFrequence = 0.1f, bool timeScale = false);
  void DoUpdate() override { onUpdate(); }
  void Dispose() override { onUpdate.Clear(); }
};

class CdTask : public Task, public std::enable_shared_from_this<CdTask> {
 public:
  // Called by Reset with the task; lets a service take the task back into
  // its list (only Timer does).
  using Registrar = void (*)(const std::shared_ptr<CdTask>& task);

  explicit CdTask(std::string name, Registrar registrar = nullptr)
      : Task(std::move(name)), registrar_(registrar) {}

  HandlerChain<float> onUpdate;
  HandlerChain<> onFinished;
  float totalTime = 0;   // seconds
  float remainTime = 0;  // seconds

  // Restarts the countdown from `totalTime`, valid and running.
  void Reset(float totalTime, OnCdUpdate onUpdate, OnCdFinish onFinished, float updateFrequence = 0.1f,
             bool timeScale = false);
  // Calls the update handlers with the current remaining time.
  void DoUpdate() override { onUpdate(remainTime); }
  void DoFinish() { onFinished(); }
  void Dispose() override {
    onUpdate.Clear();
    onFinished.Clear();
  }

 private:
  Registrar registrar_;
};

}  // namespace tessera
