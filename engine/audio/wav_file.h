#pragma once
// RIFF/WAVE files: reading PCM (8, 16, 24 or 32-bit integer, 32-bit float,
// any channel count, plain or WAVE_FORMAT_EXTENSIBLE) and writing 16-bit PCM.
// The reader never trusts a length field: chunks that overrun the file are
// cut to what is there, and everything else that does not fit is an error
// value with a clear message. Any thread.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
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

// A 44-byte RIFF header and the samples as signed 16-bit little-endian PCM.
std::vector<uint8_t> EncodeWavPcm16(std::span<const int16_t> samples, int channels, int sampleRate);

// The reader is inline: the asset bundle library compiles audio clips
// (which decode WAV files) without this library.
namespace wav_detail {

inline constexpr uint16_t kFormatPcm = 1;
inline constexpr uint16_t kFormatFloat = 3;
inline constexpr uint16_t kFormatExtensible = 0xFFFE;

inline uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline bool Tag(const uint8_t* p, std::string_view tag) { return std::memcmp(p, tag.data(), 4) == 0; }

inline WavResult Fail(std::string message) { return WavResult{{}, "WAV: " + std::move(message)}; }

inline float Sample(const uint8_t* p, int bits, bool isFloat) {
  if (isFloat) {
    float value;
    uint32_t raw = U32(p);
    std::memcpy(&value, &raw, sizeof value);
    if (!(value >= -1.0f)) return value != value ? 0.0f : -1.0f;  // NaN and -inf
    return value > 1.0f ? 1.0f : value;
  }
  switch (bits) {
    case 8: return (float(p[0]) - 128.0f) / 128.0f;
    case 16: return float(int16_t(U16(p))) / 32768.0f;
    case 24: return float(int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8) / 8388608.0f;
    default: return float(double(int32_t(U32(p))) / 2147483648.0);
  }
}

}  // namespace wav_detail

// Reads a whole WAV file.
inline WavResult ParseWav(std::span<const uint8_t> bytes) {
  using namespace wav_detail;
  if (bytes.size() < 12 || !Tag(bytes.data(), "RIFF") || !Tag(bytes.data() + 8, "WAVE"))
    return Fail("not a RIFF/WAVE file");
  const uint8_t* fmt = nullptr;
  size_t fmtSize = 0;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
  size_t at = 12;
  while (at + 8 <= bytes.size() && !data) {
    const uint8_t* chunk = bytes.data() + at;
    size_t declared = U32(chunk + 4);
    size_t available = bytes.size() - at - 8;
    size_t size = declared < available ? declared : available;
    if (Tag(chunk, "fmt ")) {
      fmt = chunk + 8;
      fmtSize = size;
    } else if (Tag(chunk, "data")) {
      if (!fmt) return Fail("data chunk before the fmt chunk");
      data = chunk + 8;
      dataSize = size;
    }
    if (declared > available) break;
    at += 8 + size + (size & 1);  // chunks are padded to even sizes
  }
  if (!fmt) return Fail("no fmt chunk");
  if (fmtSize < 16) return Fail("fmt chunk too short");
  if (!data) return Fail("no data chunk");

  uint16_t format = U16(fmt);
  int channels = U16(fmt + 2);
  uint32_t rate = U32(fmt + 4);
  uint16_t blockAlign = U16(fmt + 12);
  int bits = U16(fmt + 14);
  if (format == kFormatExtensible) {
    if (fmtSize < 40) return Fail("extensible fmt chunk too short");
    format = U16(fmt + 24);  // first two bytes of the sub-format GUID
  }
  bool isFloat = format == kFormatFloat;
  if (format != kFormatPcm && !isFloat) return Fail("unsupported sample format " + std::to_string(format));
  if (isFloat ? bits != 32 : (bits != 8 && bits != 16 && bits != 24 && bits != 32))
    return Fail("unsupported sample size of " + std::to_string(bits) + " bits");
  if (channels < 1 || channels > MAX_WAV_CHANNELS) return Fail("bad channel count " + std::to_string(channels));
  if (rate < 1 || rate > uint32_t(MAX_WAV_RATE)) return Fail("bad sample rate " + std::to_string(rate));
  size_t sampleBytes = size_t(bits / 8);
  size_t frameBytes = sampleBytes * size_t(channels);
  if (blockAlign != frameBytes) return Fail("block size does not match the sample format");

  WavResult result;
  result.audio.channels = channels;
  result.audio.sampleRate = int(rate);
  result.audio.bitsPerSample = bits;
  size_t frames = dataSize / frameBytes;  // a partial last frame is dropped
  result.audio.samples.resize(frames * size_t(channels));
  for (size_t i = 0; i < result.audio.samples.size(); ++i)
    result.audio.samples[i] = Sample(data + i * sampleBytes, bits, isFloat);
  return result;
}

}  // namespace tessera::engine
