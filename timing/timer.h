#pragma once
// Timer: the timer service for engine-side code (see TimerService), on its
// own scene object "Timer". Countdowns it makes come back into its list when
// reset after they were dropped.

#include <memory>
#include <string_view>

#include "timing/timer_singleton.h"

namespace tessera {

class Timer final : public TimerSingleton<Timer> {
 public:
  static constexpr std::string_view kName = "Timer";
  static constexpr bool kAdoptsExisting = false;

  Timer();

  // Appends the countdown; false when it is null or one of its name is listed.
  bool AddCdIsNotExist(const std::shared_ptr<CdTask>& task) { return AddCdIfAbsent(task); }
};

}  // namespace tessera
