#pragma once
// JSTimer: the timer service of screen adaptation (see TimerService), on its
// own scene object "JSTimer".

#include <string_view>

#include "timing/timer_singleton.h"

namespace tessera {

class JSTimer final : public TimerSingleton<JSTimer> {
 public:
  static constexpr std::string_view kName = "JSTimer";
  static constexpr bool kAdoptsExisting = false;
};

}  // namespace tessera
