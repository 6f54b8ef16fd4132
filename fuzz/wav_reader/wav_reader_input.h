#pragma once
// One input of the WAV reader: the bytes parsed as a WAV file and loaded as
// an audio clip. Shared by the fuzz target and the corpus replay test.

#include <cstdint>
#include <span>
#include <stdexcept>

#include "engine/audio/audio_clip.h"
#include "engine/audio/wav_file.h"

namespace tessera::fuzz {

inline void ReadWavInput(std::span<const uint8_t> bytes) {
  engine::WavResult wav = engine::ParseWav(bytes);
  if (wav.ok()) {
    if (wav.audio.samples.size() % size_t(wav.audio.channels) != 0) throw std::logic_error("WAV: partial frame");
    if (wav.audio.samples.size() > bytes.size()) throw std::logic_error("WAV: more samples than bytes");
  }
  auto clip = engine::AudioClip::FromFile("fuzz", bytes);
  if (clip && clip.value()->encoding() == "pcm" && clip.value()->channels() < 1) throw std::logic_error("clip without channels");
}

}  // namespace tessera::fuzz
