#pragma once
// GameWatch: a keyed stopwatch for timing log lines. EndWatch logs
// "Tag:<key>  Interval:<ms>ms" through GameDebug with the whole milliseconds
// since the key's StartWatch, on the local wall clock. Static state, main
// thread only, cleared when an engine is torn down.

#include <string_view>

namespace tessera {

class GameWatch {
 public:
  GameWatch() = delete;

  // Records the current time for `key`, replacing an earlier start.
  static void StartWatch(std::string_view key);
  // Logs the interval since the key's start and forgets the key; nothing for
  // a key not started.
  static void EndWatch(std::string_view key);
};

}  // namespace tessera
