#pragma once
// The shared body of the timer services Timer, CSTimer and JSTimer: named
// repeating tasks and countdowns advanced once per frame in Update().
// Each service is a component on a scene object of its own with its own task
// lists, so the same task name in two services names two tasks.
//
// A name identifies at most one task of each kind. Cancelled and finished
// tasks stay listed (findable by name) until the next frame's pass drops
// them; setting up the same name before then revives the same task.
// Handlers run on the main thread inside the frame pass; an exception from a
// handler is not caught here (the engine logs it and the pass ends early).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/component.h"
#include "timing/task.h"

namespace tessera {

class TimerService : public engine::Component {
 public:
  // A repeating task, reset in place when one of that name exists; null for
  // an empty name.
  std::shared_ptr<TimerTask> SetupTimer(std::string_view taskName, OnTimerUpdate onUpdate,
                                        float updateFrequence = 0.1f, bool timeScale = false);
  // A countdown of `totalTime` seconds, reset in place when one of that name
  // exists. Null for an empty name; with totalTime <= 0 the finish handler is
  // called at once, no task is made and null is returned.
  std::shared_ptr<CdTask> SetupCoolDown(std::string_view taskName, float totalTime, OnCdUpdate onUpdate,
                                        OnCdFinish onFinished, float updateFrequence = 0.1f,
                                        bool timeScale = false);

  std::shared_ptr<TimerTask> GetTimerTask(std::string_view taskName) const;
  std::shared_ptr<CdTask> GetCdTask(std::string_view taskName) const;
  bool IsTimerExist(std::string_view taskName) const { return GetTimerTask(taskName) != nullptr; }
  bool IsCdExist(std::string_view taskName) const { return GetCdTask(taskName) != nullptr; }

  // True when the task was found.
  bool PauseTimer(std::string_view taskName);
  bool ResumeTimer(std::string_view taskName);
  bool PauseCd(std::string_view taskName);
  bool ResumeCd(std::string_view taskName);
  // Marks the task invalid; the next pass drops it.
  void CancelTimer(std::string_view taskName);
  void CancelCd(std::string_view taskName);
  // Seconds left on the countdown, 0 when there is none.
  float GetRemainTime(std::string_view taskName) const;

  // Attach a handler once (an attached one moves to the end), or detach it.
  void AddTimerUpdateHandler(std::string_view taskName, const OnTimerUpdate& handler);
  void RemoveTimerUpdateHandler(std::string_view taskName, const OnTimerUpdate& handler);
  void AddCdUpdateHandler(std::string_view taskName, const OnCdUpdate& handler);
  void RemoveCdUpdateHandler(std::string_view taskName, const OnCdUpdate& handler);
  void AddCdFinishHandler(std::string_view taskName, const OnCdFinish& handler);
  void RemoveCdFinishHandler(std::string_view taskName, const OnCdFinish& handler);

  // Empties both task lists.
  void Dispose();

  const std::vector<std::shared_ptr<TimerTask>>& TimerTasks() const { return _timerTasks; }
  const std::vector<std::shared_ptr<CdTask>>& CdTasks() const { return _cdTasks; }

  // The frame pass: repeating tasks, then countdowns, each by the engine's
  // scaled or real frame time as the task asks.
  void Update() override;

 protected:
  // `registrar` is given to every countdown this service makes.
  explicit TimerService(CdTask::Registrar registrar = nullptr);
  // Appends the countdown unless one of its name is listed.
  bool AddCdIfAbsent(const std::shared_ptr<CdTask>& task);

 private:
  void RunTimers(float scaledDt, float realDt);
  void RunCountdowns(float scaledDt, float realDt);

  CdTask::Registrar _registrar;
  std::vector<std::shared_ptr<TimerTask>> _timerTasks;
  std::vector<std::shared_ptr<CdTask>> _cdTasks;
  std::vector<std::shared_ptr<TimerTask>> _timerToRemove;
  std::vector<std::shared_ptr<CdTask>> _coolDownToRemove;
};

}  // namespace tessera
