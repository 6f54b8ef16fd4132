#pragma once
// UIDelayPlayer: shows an object `delay` seconds (scaled frame time) after
// each reset. A reset happens when the component is enabled and when
// `reset` is found set at the start of a frame step (which clears it): the
// target is hidden and the wait starts; once the wait exceeds `delay` the
// target is shown, once. Main thread only.

#include "engine/scene/scene_object.h"

namespace tessera {

class UIDelayPlayer : public engine::Component {
 public:
  float delay = 0;
  engine::Ref<engine::Transform> target;
  bool reset = false;

  int playCount() const { return _playCount; }
  float timeCount() const { return _timeCount; }

  void OnEnable() override { Reset(); }
  void Update() override;

 private:
  void Reset();

  int _playCount = 1;
  float _timeCount = 0;
};

}  // namespace tessera
