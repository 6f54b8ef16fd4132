#pragma once
// One input of the photo decoder: the bytes decoded as a picked picture
// and, when that works, bounded, cropped and encoded the way a written
// photo is. Shared by the fuzz target and the corpus replay test.

#include <cstdint>
#include <span>
#include <stdexcept>

#include "platform/media/photo_codec.h"

namespace tessera::fuzz {

inline void DecodeImageInput(std::span<const uint8_t> bytes) {
  engine::ImageResult picture = PhotoCodec::Decode(bytes);
  if (!picture.ok()) return;
  const auto& image = picture.image;
  if (image.pixels.size() != size_t(image.width) * size_t(image.height) * 4) throw std::logic_error("bad pixel count");
  engine::DecodedImage small = PhotoCodec::BoundImage(image, {64, 64});
  engine::DecodedImage square = PhotoCodec::CenterCrop(small, {1, 1});
  if (square.width != square.height) throw std::logic_error("crop is not square");
  if (PhotoCodec::EncodeJpeg(square, 80).empty()) throw std::logic_error("JPEG encoding failed");
}

}  // namespace tessera::fuzz
