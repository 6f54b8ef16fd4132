#pragma once
// Process-wide state of a timing class that must start clean for every
// engine (tests build one engine each): made on first use, and its Reset()
// runs when an engine is torn down. One instance per type T; main thread.

#include <string>

#include "engine/engine.h"

namespace tessera {

template <class T>
T& StaticState(const char* resetKey) {
  static T state;
  static const bool hooked = [resetKey] {
    engine::Engine::AddResetHook(std::string("timing.") + resetKey, [] { state.Reset(); });
    return true;
  }();
  (void)hooked;
  return state;
}

}  // namespace tessera
