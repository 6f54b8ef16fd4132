/*
 * Turns picture bytes into RGBA pixels, shapes them and packs them as JPEG. Decode refuses an
 * oversized picture before the engine's decoder runs, BoundImage asks Bound for its target and
 * resamples only when that differs, and CenterCrop copies rows out of the source. No state is kept
 * between calls; failure shows as an error text or an empty vector.
 */
#include "platform/media/photo_codec.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace tessera {

engine::ImageResult PhotoCodec::Decode(std::span<const uint8_t> bytes) {
  int width = 0, height = 0;
  // The product is taken in 64 bits because two int sides can overflow an int. Bytes whose size
  // cannot be peeked are left to DecodeImage.
  if (engine::PeekImageSize(bytes, width, height) && int64_t(width) * int64_t(height) > MAX_PIXELS) {
    engine::ImageResult refused;
    refused.error = "picture of " + std::to_string(width) + "x" + std::to_string(height) + " pixels is too large";
    return refused;
  }
  return engine::DecodeImage(bytes);
}

PhotoSize PhotoCodec::Bound(PhotoSize size, PhotoSize bound) {
  if (bound.width <= 0 || bound.height <= 0 || size.width <= 0 || size.height <= 0) return size;
  if (size.width <= bound.width && size.height <= bound.height) return size;
  // The tighter side decides: 4000x3000 in 2048x2048 gives min(0.512, 0.683), so the result is
  // 2048x1536.
  const double scale = std::min(double(bound.width) / size.width, double(bound.height) / size.height);
  return {std::max(1, int(std::lround(size.width * scale))), std::max(1, int(std::lround(size.height * scale)))};
}

engine::DecodedImage PhotoCodec::BoundImage(const engine::DecodedImage& image, PhotoSize bound) {
  PhotoSize target = Bound({image.width, image.height}, bound);
  if (target == PhotoSize{image.width, image.height}) return image;
  return engine::ResizeImage(image, target.width, target.height);
}

engine::DecodedImage PhotoCodec::CenterCrop(const engine::DecodedImage& image, PhotoSize aspect) {
  if (aspect.width <= 0 || aspect.height <= 0 || image.width <= 0 || image.height <= 0) return image;
  // Tries the full width first and falls back to the full height if that is too tall. For
  // 4000x3000 and a square aspect, 4000x4000 does not fit, so 3000x3000 is cut with left 500 and
  // bottom 0.
  int width = image.width;
  int height = int(int64_t(width) * aspect.height / aspect.width);
  if (height > image.height) {
    height = image.height;
    width = int(int64_t(height) * aspect.width / aspect.height);
  }
  width = std::max(1, width);
  height = std::max(1, height);
  engine::DecodedImage out{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4)};
  const int left = (image.width - width) / 2;
  const int bottom = (image.height - height) / 2;
  for (int row = 0; row < height; ++row) {
    std::memcpy(out.pixels.data() + size_t(row) * size_t(width) * 4,
                image.pixels.data() + (size_t(bottom + row) * size_t(image.width) + size_t(left)) * 4, size_t(width) * 4);
  }
  return out;
}

std::vector<uint8_t> PhotoCodec::EncodeJpeg(const engine::DecodedImage& image, int quality) {
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != size_t(image.width) * size_t(image.height) * 4)
    return {};
  std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitCompress(), tjDestroy);
  if (!handle) return {};
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  quality = std::clamp(quality, 1, 100);
  // Pitch 0 means tightly packed rows. The null buffer makes the library allocate the output,
  // hence tjFree on success and failure alike.
  int failed = tjCompress2(handle.get(), image.pixels.data(), image.width, 0, image.height, TJPF_RGBA, &jpeg, &size,
                           TJSAMP_420, quality, TJFLAG_BOTTOMUP);
  std::vector<uint8_t> out;
  if (!failed && jpeg) out.assign(jpeg, jpeg + size);
  tjFree(jpeg);
  return out;
}

}  // namespace tessera
