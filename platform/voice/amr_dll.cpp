/*
 * Converts between float samples and AMR-NB frames with the opencore-amr codec. Encode cuts its
 * input into blocks of 160 samples, and Decode steps from frame to frame by the length that each
 * header implies; CountFrames takes the same steps without the codec. Every Encode or Decode call
 * creates and frees its own codec state, but the work buffers are shared, so the lock is held for
 * the whole conversion.
 */
#include "platform/voice/amr_dll.h"

#include <algorithm>
#include <cstring>
#include <mutex>

extern "C" {
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
}

namespace tessera {
namespace {

// The shared codec buffers.
struct Buffers {
  std::mutex mutex;
  std::array<int16_t, AmrDLL::FRAME_SAMPLES> encInBuffer{};
  std::array<uint8_t, 256> encOutBuffer{};
  std::array<uint8_t, 512> buffer{};
  std::array<int16_t, AmrDLL::FRAME_SAMPLES> decOutBuffer{};
  std::vector<float> decOutSamples;
};

Buffers& Shared() {
  static Buffers buffers;
  return buffers;
}

// Header and payload bytes of the frame at `at`; 0 when they do not both fit.
size_t FrameLength(std::span<const uint8_t> bytes, size_t at) {
  if (at >= bytes.size()) return 0;
  // Bits 3 to 6 of the header hold the frame type: 0x3C gives type 7, so 1 + 31 = 32 bytes. The
  // result is at least 1, so the loops that add it always advance.
  const size_t length = 1 + size_t(AmrDLL::sizes[(bytes[at] >> 3) & 0x0F]);
  return bytes.size() - at < length ? 0 : length;
}

}  // namespace

int16_t AmrDLL::ToPcm(float sample) {
  float scaled = sample * 32767.0f;
  // The negated comparison is also true for NaN, which must not reach the integer cast.
  if (!(scaled > -32768.0f)) return scaled != scaled ? 0 : -32768;  // NaN reads as silence
  if (scaled > 32767.0f) return 32767;
  return int16_t(scaled);  // truncates toward zero
}

std::vector<uint8_t> AmrDLL::Encode(std::span<const float> samples, int length) {
  if (samples.empty() || length <= 0) return {};
  const size_t count = std::min(samples.size(), size_t(length));
  // Integer division drops the rest: 500 samples give 3 frames and leave 20 unused.
  const size_t frames = count / FRAME_SAMPLES;
  std::vector<uint8_t> out;
  out.reserve(frames * (1 + size_t(sizes[size_t(Mode::MR122)])));

  Buffers& b = Shared();
  std::lock_guard lock(b.mutex);
  void* encoder = Encoder_Interface_init(0);
  for (size_t f = 0; f < frames; ++f) {
    const float* frame = samples.data() + f * FRAME_SAMPLES;
    for (int i = 0; i < FRAME_SAMPLES; ++i) b.encInBuffer[size_t(i)] = ToPcm(frame[i]);
    int written = Encoder_Interface_Encode(encoder, MR122, b.encInBuffer.data(), b.encOutBuffer.data(), 0);
    if (written > 0) out.insert(out.end(), b.encOutBuffer.begin(), b.encOutBuffer.begin() + written);
  }
  Encoder_Interface_exit(encoder);
  return out;
}

size_t AmrDLL::CountFrames(std::span<const uint8_t> bytes, size_t start) {
  size_t frames = 0;
  for (size_t at = start, length; (length = FrameLength(bytes, at)) != 0; at += length) ++frames;
  return frames;
}

std::vector<float> AmrDLL::Decode(std::span<const uint8_t> bytes, size_t start) {
  if (bytes.empty()) return {};
  Buffers& b = Shared();
  std::lock_guard lock(b.mutex);
  b.decOutSamples.clear();
  void* decoder = Decoder_Interface_init();
  for (size_t at = start, length; (length = FrameLength(bytes, at)) != 0; at += length) {
    std::memcpy(b.buffer.data(), bytes.data() + at, length);
    Decoder_Interface_Decode(decoder, b.buffer.data(), b.decOutBuffer.data(), 0);
    for (int16_t s : b.decOutBuffer) b.decOutSamples.push_back(float(s) / 32767.0f);
  }
  Decoder_Interface_exit(decoder);
  // Returns a copy, made before the lock is released, so the next call can reuse the buffer.
  return b.decOutSamples;
}

}  // namespace tessera
