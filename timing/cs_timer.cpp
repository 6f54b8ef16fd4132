#include "timing/cs_timer.h"

#include "timing/static_state.h"

namespace tessera {
namespace {

// Set when the application begins to quit.
struct QuitState {
  bool _isQuit = false;
  void Reset() { _isQuit = false; }
};

QuitState& Quit() { return StaticState<QuitState>("CSTimer"); }

}  // namespace

void CSTimer::OnApplicationQuit() { Quit()._isQuit = true; }

bool CSTimer::CanCreate() {
  engine::Engine* engine = engine::Engine::TryCurrent();
  return !Quit()._isQuit && engine && !engine->application().isQuitting();
}

}  // namespace tessera
