/*
 * Splits errors by exact message text: a new one is logged in full at once, a known one only adds
 * to a count that Summarise writes out and clears.
 */
#include "boot/lua_host/script_error_log.h"

#include <algorithm>

#include "logging/game_debug.h"

namespace tessera {

void ScriptErrorLog::Report(std::string_view message, std::string_view traceback, double now) {
  std::string key(message);
  if (seen_.insert(key).second) {
    // The very first error starts the clock. First seen at 10.0 and repeated at 10.5 and 11.0, it
    // is summarised at 11.0 as "repeated 2 times".
    if (seen_.size() == 1) lastSummary_ = now;
    GameDebug::LogLuaError(message, traceback);
    return;
  }
  auto it = std::find_if(repeats_.begin(), repeats_.end(), [&](const auto& r) { return r.first == key; });
  if (it == repeats_.end()) {
    repeats_.emplace_back(std::move(key), 1);
  } else {
    ++it->second;
  }
  Summarise(now);
}

void ScriptErrorLog::Summarise(double now, bool force) {
  if (repeats_.empty() || (!force && now - lastSummary_ < 1.0)) return;
  lastSummary_ = now;
  for (const auto& [message, count] : repeats_) {
    GameDebug::LogError(message + " (repeated " + std::to_string(count) + (count == 1 ? " time)" : " times)"),
                        std::string_view{});
  }
  repeats_.clear();
}

}  // namespace tessera
