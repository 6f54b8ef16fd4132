#pragma once
// RIFF/WAVE files: reading PCM (8, 16, 24 or 32-bit integer, 32-bit float,
// any channel count, plain or WAVE_FORMAT_EXTENSIBLE) and writing 16-bit PCM.
// The reader never trusts a length field: chunks that overrun the file are
// cut to what is there, and everything else that does not fit is an error
// value with a clear message. Any thread.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessera::engine {

struct WavAudio {
  int channels = 0;
  int sampleRate = 0;
  int bitsPerSample = 0;
  std::vector<float> samples;  // interleaved, -1 to 1
  int frames() const { return channels > 0 ? int(samples.size() / size_t(channels)) : 0; }
};

struct WavResult {
  WavAudio audio;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

// Largest accepted channel count and rate (beyond them a header is damaged).
inline constexpr int MAX_WAV_CHANNELS = 32;
inline constexpr int MAX_WAV_RATE = 768000;

WavResult ParseWav(std::span<const uint8_t> bytes);

// A 44-byte RIFF header and the samples as signed 16-bit little-endian PCM.
std::vector<uint8_t> EncodeWavPcm16(std::span<const int16_t> samples, int channels, int sampleRate);

}  // namespace tessera::engine
