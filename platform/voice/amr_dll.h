#pragma once
// AmrDLL: the bridge to the AMR-NB speech codec (opencore-amr). Encoding is
// always 12.2 kbit/s (MR122) without discontinuous transmission: every
// 20 ms frame of 160 samples at 8 kHz becomes one header byte and 31
// payload bytes. Frames are in the storage format of RFC 4867 section 5
// (the file magic is the caller's business).
//
// The codec buffers are allocated once and shared by every call; a lock
// keeps calls from several threads apart.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessera {

class AmrDLL {
 public:
  enum class Mode : int { MR475 = 0, MR515 = 1, MR59 = 2, MR67 = 3, MR74 = 4, MR795 = 5, MR102 = 6, MR122 = 7, MRDTX = 8 };

  static constexpr int FRAME_SAMPLES = 160;
  // Payload bytes after the one-byte header, by frame type 0 to 15.
  static constexpr std::array<int, 16> sizes = {12, 13, 15, 17, 19, 20, 26, 31, 5, 0, 0, 0, 0, 0, 0, 0};

  // The first `length` samples (-1 to 1) as AMR frames; a final part shorter
  // than a frame is dropped. Empty for no input. Each sample becomes
  // sample × 32767 truncated toward zero (values beyond ±1 are clamped).
  static std::vector<uint8_t> Encode(std::span<const float> samples, int length);

  // sample × 32767 truncated toward zero, clamped to 16 bits (NaN reads as 0).
  static int16_t ToPcm(float sample);

  // Decodes the frames from `start` on (6 skips the file magic, which is not
  // checked here) into samples (-1 to 1, as sample ÷ 32767). Stops at the
  // first frame whose header and payload do not both fit. Empty for no input.
  static std::vector<float> Decode(std::span<const uint8_t> bytes, size_t start);
  // The number of frames Decode would decode, without decoding them.
  static size_t CountFrames(std::span<const uint8_t> bytes, size_t start);
};

}  // namespace tessera
