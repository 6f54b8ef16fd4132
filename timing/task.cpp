/*
 * Rearms a task in place: handlers are replaced and accumulated time goes back to zero, so whoever
 * holds the shared pointer sees the same object start over.
 */
#include "timing/task.h"

namespace tessera {

void TimerTask::Reset(OnTimerUpdate handler, float frequence, bool scaled) {
  cumulativeTime = 0;
  updateFrequence = frequence;
  onUpdate.Set(std::move(handler));
  isPause = false;
  timeScale = scaled;
  isValid = true;
}

void CdTask::Reset(float total, OnCdUpdate update, OnCdFinish finished, float frequence, bool scaled) {
  totalTime = total;
  remainTime = total;
  onUpdate.Set(std::move(update));
  onFinished.Set(std::move(finished));
  updateFrequence = frequence;
  timeScale = scaled;
  cumulativeTime = 0;
  isPause = false;
  isValid = true;
  // Comes last, so the registrar receives a countdown that is already valid.
  if (registrar_) {
    if (auto self = weak_from_this().lock()) registrar_(self);
  }
}

}  // namespace tessera
