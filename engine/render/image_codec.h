#pragma once
// PNG/JPEG decoding and encoding of RGBA8 pictures (stb_image; JPEG decoding
// through libjpeg-turbo). Any thread.
// Decoding never trusts the file: only PNG and JPEG (by their signatures)
// are decoded, a damaged or truncated picture gives an error value, and
// pictures beyond MAX_IMAGE_SIDE are refused by the size their header states.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessera::engine {

struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // RGBA8, bottom row first
};

struct ImageResult {
  DecodedImage image;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

inline constexpr int MAX_IMAGE_SIDE = 16384;

// Size of a PNG/JPEG without decoding it; false when not a picture.
bool PeekImageSize(std::span<const uint8_t> bytes, int& width, int& height);
// False when `bytes` is a PNG one of whose chunks (up to IEND) claims more
// bytes than the file has left; true for everything else. The decoder sizes
// its buffers from those lengths before reading, so a few hostile bytes could
// otherwise demand gigabytes. DecodeImage refuses such files itself.
bool PngChunksFit(std::span<const uint8_t> bytes);
ImageResult DecodeImage(std::span<const uint8_t> bytes);
// Encoders take RGBA8 pixels, bottom row first; return empty on failure.
std::vector<uint8_t> EncodePng(const DecodedImage& image);
std::vector<uint8_t> EncodeJpg(const DecodedImage& image, int quality);
// Bilinear resize of RGBA8 pixels.
DecodedImage ResizeImage(const DecodedImage& image, int width, int height);

}  // namespace tessera::engine
