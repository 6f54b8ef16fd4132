#include "platform/media/photo_codec.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace tessera {
namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t BigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// PNG chunks up to IEND must lie inside the file: the decoder reserves
// memory for a chunk by its declared length before reading it, so a few
// hostile bytes could otherwise demand gigabytes.
bool PngChunksFit(std::span<const uint8_t> bytes) {
  size_t at = sizeof kPngSignature;
  while (bytes.size() - at >= 12) {
    const uint64_t length = BigEndian32(bytes.data() + at);
    if (length > bytes.size() - at - 12) return false;
    const bool end = std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0;
    at += 12 + size_t(length);
    if (end) return true;
  }
  return true;  // cut short: the decoder reports what is missing
}

}  // namespace

engine::ImageResult PhotoCodec::Decode(std::span<const uint8_t> bytes) {
  if (bytes.size() >= sizeof kPngSignature && std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0 &&
      !PngChunksFit(bytes)) {
    engine::ImageResult refused;
    refused.error = "damaged picture: a PNG chunk runs past the end of the file";
    return refused;
  }
  int width = 0, height = 0;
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
  int failed = tjCompress2(handle.get(), image.pixels.data(), image.width, 0, image.height, TJPF_RGBA, &jpeg, &size,
                           TJSAMP_420, quality, TJFLAG_BOTTOMUP);
  std::vector<uint8_t> out;
  if (!failed && jpeg) out.assign(jpeg, jpeg + size);
  tjFree(jpeg);
  return out;
}

}  // namespace tessera
