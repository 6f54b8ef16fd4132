#pragma once
// AudioSource: a component that plays an AudioClip. Playback advances with
// the engine's real-time frame clock (its position and end are the same
// with or without a sound card) and is mixed to the sound card when one is
// in use (audio_config.h). Main thread only.

#include <cstdint>
#include <memory>

#include "engine/audio/audio_clip.h"
#include "engine/scene/component.h"

namespace tessera::engine {

class AudioSource : public Component {
 public:
  std::shared_ptr<AudioClip> clip;
  bool loop = false;
  float volume = 1.0f;

  // Starts the clip from its beginning (restarts it when playing).
  void Play();
  void Stop();
  bool isPlaying() const { return playing_; }
  // Seconds into the clip.
  float time() const { return float(time_); }

  void Update() override;
  void OnDisable() override { Stop(); }
  void OnDestroy() override { Stop(); }

 private:
  bool playing_ = false;
  bool justStarted_ = false;
  double time_ = 0;
  uint64_t voice_ = 0;
};

}  // namespace tessera::engine
