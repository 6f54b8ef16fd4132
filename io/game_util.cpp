/*
 * Runs a callback and catches whatever it throws, wrapping non-standard exceptions in a
 * runtime_error so that the log and `onError` receive a std::exception either way.
 */
#include "io/game_util.h"

#include <stdexcept>

#include "logging/game_debug.h"

namespace tessera {

void GameUtil::SafeRun(const std::function<void()>& act, const OnError& onError) {
  if (!act) return;
  try {
    act();
  } catch (const std::exception& e) {
    GameDebug::LogException(e);
    if (onError) onError(e);
  } catch (...) {
    std::runtime_error unknown("unknown exception");
    GameDebug::LogException(unknown);
    if (onError) onError(unknown);
  }
}

}  // namespace tessera
