#pragma once
// The script clock: the device's local wall-clock time as ticks of 100 ns
// since midnight of 1 January of year 1 (proleptic Gregorian calendar), the
// tick form manifests and logs use. "Local" means the UTC time shifted by
// the time zone's offset at that instant (daylight saving included).
// Any thread.

#include <chrono>
#include <cstdint>

namespace tessera {

class ScriptClock {
 public:
  static constexpr int64_t TICKS_PER_SECOND = 10'000'000;
  static constexpr int64_t TICKS_PER_MILLISECOND = 10'000;
  // Ticks from 0001-01-01 to 1970-01-01.
  static constexpr int64_t UNIX_EPOCH_TICKS = 621'355'968'000'000'000;

  // Current local time in ticks.
  static int64_t GetTicks();
  // Current local time in whole seconds / whole milliseconds (truncated).
  static int64_t GetTickS() { return ToSeconds(GetTicks()); }
  static int64_t GetTickMS() { return ToMilliseconds(GetTicks()); }

  static constexpr int64_t ToSeconds(int64_t ticks) { return ticks / TICKS_PER_SECOND; }
  static constexpr int64_t ToMilliseconds(int64_t ticks) { return ticks / TICKS_PER_MILLISECOND; }

  // Local ticks of a UTC instant given the zone's offset east of UTC.
  static int64_t LocalTicks(std::chrono::system_clock::time_point utc, std::chrono::seconds utcOffset);
  // The local time zone's offset east of UTC at that instant.
  static std::chrono::seconds UtcOffset(std::chrono::system_clock::time_point utc);
};

}  // namespace tessera
