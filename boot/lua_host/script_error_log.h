#pragma once
// The Lua host's script errors. An error seen for the first time (its
// message carries the script's file and line) goes to the log facade with
// its Lua traceback: the console, the error file and the crash report. The
// same error raised again later (every frame, say) is only counted, and
// the count is logged at most once a second of play: "MESSAGE (repeated N
// times)".

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tessera {

class ScriptErrorLog {
 public:
  // `now`: seconds of unscaled play time.
  void Report(std::string_view message, std::string_view traceback, double now);
  // Logs the repeats counted since the last summary once a second has
  // passed since it, or at once with `force` (the host goes away).
  void Summarise(double now, bool force = false);
  // Repeats wait for a summary.
  bool holdsRepeats() const { return !repeats_.empty(); }

 private:
  std::unordered_set<std::string> seen_;
  std::vector<std::pair<std::string, size_t>> repeats_;  // in the order they first repeated
  double lastSummary_ = 0;
};

}  // namespace tessera
