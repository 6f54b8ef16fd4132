#pragma once
// CSTimer: the timer service of the worker-thread manager (see
// TimerService), on the scene object "CSTimer". Instance adopts a CSTimer
// component already in the scene (destroying further copies) and makes
// none once the application has begun to quit, so shutdown code asking for
// it gets null instead of a new object.

#include <string_view>

#include "timing/timer_singleton.h"

namespace tessera {

class CSTimer final : public TimerSingleton<CSTimer> {
 public:
  static constexpr std::string_view kName = "CSTimer";
  static constexpr bool kAdoptsExisting = true;

  // False once the application has begun to quit.
  static bool CanCreate();

  void OnApplicationQuit() override;
};

}  // namespace tessera
