#include "timing/cs_timer.h"

#include "engine/core/per_engine.h"

namespace tessera {
namespace {

// Set when the application begins to quit.
struct QuitState {
  bool _isQuit = false;
};

QuitState& Quit() { return engine::PerEngine<QuitState>(); }

}  // namespace

void CSTimer::OnApplicationQuit() { Quit()._isQuit = true; }

bool CSTimer::CanCreate() {
  engine::Engine* engine = engine::Engine::TryCurrent();
  return !Quit()._isQuit && engine && !engine->application().isQuitting();
}

}  // namespace tessera
