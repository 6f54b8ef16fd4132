#pragma once
// The running engine for bindings of engine services; throws (a Lua error
// for the script) when none runs.

#include <stdexcept>

#include "engine/engine.h"

namespace tessera::lua {

inline engine::Engine& CurrentEngine() {
  engine::Engine* current = engine::Engine::TryCurrent();
  if (current == nullptr) throw std::runtime_error("no engine is running");
  return *current;
}

}  // namespace tessera::lua
