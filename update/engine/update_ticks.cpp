#include "update/engine/update_ticks.h"

#include <chrono>
#include <ctime>

namespace tessera {

std::string UpdateTicks() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const int64_t localSeconds = int64_t(timegm(&local));
  const int64_t fraction = duration_cast<nanoseconds>(now.time_since_epoch()).count() % 1000000000 / 100;
  constexpr int64_t kUnixEpochSeconds = 62135596800;  // 0001-01-01 to 1970-01-01
  return std::to_string((localSeconds + kUnixEpochSeconds) * 10000000 + fraction);
}

}  // namespace tessera
