#pragma once
// Pictures for the photo services: decoding from outside bytes (PNG or
// JPEG, through the engine's codec, with a pixel budget so a small hostile
// file cannot demand a huge allocation), size bounds, centre crops and
// JPEG encoding with libjpeg-turbo. Pixels are RGBA8, bottom row first, as
// the engine keeps them. Any thread.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/render/image_codec.h"

namespace tessera {

struct PhotoSize {
  int width = 0;
  int height = 0;
  bool operator==(const PhotoSize&) const = default;
};

class PhotoCodec {
 public:
  // Largest picture decoded, in pixels (a 12000 × 8000 camera picture fits).
  static constexpr int64_t MAX_PIXELS = 100'000'000;

  static engine::ImageResult Decode(std::span<const uint8_t> bytes);

  // `size` scaled down to fit `bound`, keeping the aspect ratio; unchanged
  // when it fits already or a bound side is not positive. Sides stay >= 1.
  static PhotoSize Bound(PhotoSize size, PhotoSize bound);
  // The image scaled down to fit `bound` (a copy when it fits).
  static engine::DecodedImage BoundImage(const engine::DecodedImage& image, PhotoSize bound);
  // The largest centred region with the aspect ratio of `aspect` (the whole
  // image when a side of `aspect` is not positive).
  static engine::DecodedImage CenterCrop(const engine::DecodedImage& image, PhotoSize aspect);
  // JPEG file bytes at quality 1..100; empty on failure.
  static std::vector<uint8_t> EncodeJpeg(const engine::DecodedImage& image, int quality);
};

}  // namespace tessera
