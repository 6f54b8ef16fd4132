#include "timing/timer.h"

namespace tessera {
namespace {

// A countdown reset directly registers with the service again.
void RegisterWithTimer(const std::shared_ptr<CdTask>& task) {
  if (Timer* timer = Timer::Instance()) timer->AddCdIsNotExist(task);
}

}  // namespace

Timer::Timer() : TimerSingleton(&RegisterWithTimer) {}

}  // namespace tessera
