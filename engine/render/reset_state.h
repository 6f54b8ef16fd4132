#pragma once
// Static state of the render model that starts clean with every engine:
// ResetState<Tag, T>() is one T per process, put back to T{} by the
// engine's reset hook when an engine is destroyed.

#include <string>

#include "engine/engine.h"

namespace tessera::engine {

template <class T>
T& ResetState(const char* key) {
  static T state = [key] {
    Engine::AddResetHook(std::string("render.") + key, [] { ResetState<T>(nullptr) = T{}; });
    return T{};
  }();
  return state;
}

}  // namespace tessera::engine
