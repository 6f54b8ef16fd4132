/*
 * Plays clips by the frame clock: Play resets the position, Update advances it and decides when
 * the sound ends or wraps. A sound card voice only runs alongside and never moves the position.
 */
#include "engine/audio/audio_source.h"

#include "engine/audio/audio_config.h"
#include "engine/audio/sound_card.h"
#include "engine/engine.h"

namespace tessera::engine {

void AudioSource::Play() {
  // Comes before the checks, so playing without a usable clip also ends the previous sound.
  Stop();
  if (!clip || clip->IsDestroyed() || clip->samples() == 0) return;
  playing_ = true;
  justStarted_ = true;
  time_ = 0;
  if (Audio::config().soundCardOutput) {
    sound_card::Voice voice;
    // The voice gets its own copy of the samples, so later changes to the clip do not touch it.
    voice.samples = std::make_shared<const std::vector<float>>(clip->data().begin(), clip->data().end());
    voice.channels = clip->channels();
    voice.frequency = clip->frequency();
    voice.loop = loop;
    voice.volume = volume;
    voice_ = sound_card::Play(std::move(voice));
  }
}

void AudioSource::Stop() {
  playing_ = false;
  time_ = 0;
  if (voice_ != 0) {
    sound_card::Stop(voice_);
    voice_ = 0;
  }
}

void AudioSource::Update() {
  if (!playing_) return;
  if (!clip || clip->IsDestroyed()) {
    Stop();
    return;
  }
  // The frame that started playback does not count: the sound begins now.
  if (justStarted_) {
    justStarted_ = false;
    return;
  }
  time_ += Engine::Current().time().unscaledDeltaTime();
  const double length = clip->length();
  if (time_ < length) return;
  // A frame may span several rounds: with a length of 2 s, 4.5 s becomes 0.5 s. The length check
  // keeps the loop from running forever.
  if (loop && length > 0) {
    while (time_ >= length) time_ -= length;
  } else {
    Stop();
  }
}

}  // namespace tessera::engine
