#include "engine/audio/wav_file.h"

#include <cstring>
#include <string_view>

namespace tessera::engine {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
bool Tag(const uint8_t* p, std::string_view tag) { return std::memcmp(p, tag.data(), 4) == 0; }

WavResult Fail(std::string message) { return WavResult{{}, "WAV: " + std::move(message)}; }

float Sample(const uint8_t* p, int bits, bool isFloat) {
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

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void PutTag(std::vector<uint8_t>& out, std::string_view tag) { out.insert(out.end(), tag.begin(), tag.end()); }

}  // namespace

WavResult ParseWav(std::span<const uint8_t> bytes) {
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

std::vector<uint8_t> EncodeWavPcm16(std::span<const int16_t> samples, int channels, int sampleRate) {
  const uint32_t dataBytes = uint32_t(samples.size() * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  PutTag(out, "RIFF");
  Put32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, kFormatPcm);
  Put16(out, uint32_t(channels));
  Put32(out, uint32_t(sampleRate));
  Put32(out, uint32_t(sampleRate) * uint32_t(channels) * 2);
  Put16(out, uint32_t(channels * 2));
  Put16(out, 16);
  PutTag(out, "data");
  Put32(out, dataBytes);
  for (int16_t s : samples) Put16(out, uint16_t(s));
  return out;
}

}  // namespace tessera::engine
