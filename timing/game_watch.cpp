#include "timing/game_watch.h"

#include <cstdint>
#include <map>
#include <string>

#include "logging/game_debug.h"
#include "timing/script_clock.h"
#include "engine/core/per_engine.h"

namespace tessera {
namespace {

// Key -> start time in local ticks.
struct WatchDict : std::map<std::string, int64_t, std::less<>> {
};

WatchDict& timeWatchDict() { return engine::PerEngine<WatchDict>(); }

}  // namespace

void GameWatch::StartWatch(std::string_view key) {
  timeWatchDict().insert_or_assign(std::string(key), ScriptClock::GetTicks());
}

void GameWatch::EndWatch(std::string_view key) {
  auto& dict = timeWatchDict();
  auto it = dict.find(key);
  if (it == dict.end()) return;
  // Subtracts before dividing, so only the interval is truncated: 25,000 ticks log as 2ms. A
  // change of the wall clock or zone offset between the two calls shifts the result.
  const int64_t elapsedMs = ScriptClock::ToMilliseconds(ScriptClock::GetTicks() - it->second);
  dict.erase(it);
  GameDebug::Log("Tag:" + std::string(key) + "  Interval:" + std::to_string(elapsedMs) + "ms");
}

}  // namespace tessera
