/*
 * Reset arms one showing and Update spends it, adding frame time only while the target is
 * inactive.
 */
#include "ui/ui_delay_player.h"

#include "engine/engine.h"

namespace tessera {

void UIDelayPlayer::Reset() {
  engine::Transform* t = target.get();
  if (!t) return;
  _playCount = 1;
  _timeCount = 0;
  t->sceneObject()->SetActive(false);
}

void UIDelayPlayer::Update() {
  if (reset) {
    reset = false;
    Reset();
  }
  engine::Transform* t = target.get();
  if (!t || t->sceneObject()->activeSelf() || _playCount < 1) return;
  _timeCount += engine::Engine::Current().time().deltaTime();
  // The test is strict, so even with delay 0 some time must pass first.
  if (_timeCount > delay) {
    t->sceneObject()->SetActive(true);
    --_playCount;
    _timeCount = 0;
  }
}

}  // namespace tessera
