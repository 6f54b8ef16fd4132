/*
 * Reads the system clock, adds the zone's offset and counts ticks from year 1.
 */
#include "timing/script_clock.h"

#include <ctime>

namespace tessera {

int64_t ScriptClock::LocalTicks(std::chrono::system_clock::time_point utc, std::chrono::seconds utcOffset) {
  using Ticks = std::chrono::duration<int64_t, std::ratio<1, TICKS_PER_SECOND>>;
  auto sinceUnix = std::chrono::floor<Ticks>(utc.time_since_epoch()) + utcOffset;
  // At the Unix epoch with an offset of 3600 s, this adds 36,000,000,000 ticks to
  // UNIX_EPOCH_TICKS.
  return UNIX_EPOCH_TICKS + std::chrono::duration_cast<Ticks>(sinceUnix).count();
}

std::chrono::seconds ScriptClock::UtcOffset(std::chrono::system_clock::time_point utc) {
  std::time_t t = std::chrono::system_clock::to_time_t(utc);
  std::tm local{};
  // A failed conversion falls back to offset zero, so local time then equals UTC.
  if (!localtime_r(&t, &local)) return std::chrono::seconds{0};
  return std::chrono::seconds{local.tm_gmtoff};
}

int64_t ScriptClock::GetTicks() {
  auto now = std::chrono::system_clock::now();
  return LocalTicks(now, UtcOffset(now));
}

}  // namespace tessera
