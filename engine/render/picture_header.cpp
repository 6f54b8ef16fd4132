/*
 * Identifies a picture by its leading signature bytes and reads its width and height straight from
 * the header, without decoding any pixels. ReadPictureHeader sniffs the format first and hands the
 * bytes to the matching reader, so both readers rely on the signature having been matched. PNG
 * keeps its size at a fixed place, while JPEG needs a walk from segment to segment until a frame
 * header turns up.
 */
#include "engine/render/picture_header.h"

#include <cstring>

namespace tessera::engine {
namespace {

constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t Big16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

bool ReadPngSize(std::span<const uint8_t> bytes, int& width, int& height) {
  // Signature, then the IHDR chunk: length, "IHDR", width, height.
  if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return false;
  const uint32_t w = Big32(bytes.data() + 16), h = Big32(bytes.data() + 20);
  // Larger values would turn negative in the casts to int below.
  if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
  width = int(w);
  height = int(h);
  return true;
}

bool IsFrameMarker(uint8_t marker) {
  // SOF0..SOF15, less DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool ReadJpegSize(std::span<const uint8_t> bytes, int& width, int& height) {
  // Starts past the FF D8 pair that the sniffing has already matched.
  size_t at = 2;
  while (at < bytes.size()) {
    if (bytes[at] != 0xFF) return false;
    while (at < bytes.size() && bytes[at] == 0xFF) ++at;  // fill bytes
    if (at >= bytes.size()) return false;
    const uint8_t marker = bytes[at++];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA) return false;                   // no frame before the image data
    if (bytes.size() - at < 2) return false;
    const size_t length = Big16(bytes.data() + at);
    // The length counts its own two bytes, so less than 2 is malformed; the second test keeps the
    // jump to the next segment inside the data.
    if (length < 2 || bytes.size() - at < length) return false;
    if (IsFrameMarker(marker)) {
      if (length < 7) return false;
      // One precision byte follows the two length bytes, then height comes before width.
      height = int(Big16(bytes.data() + at + 3));
      width = int(Big16(bytes.data() + at + 5));
      return true;
    }
    at += length;
  }
  return false;
}

}  // namespace

PictureFormat SniffPictureFormat(std::span<const uint8_t> bytes) {
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), PNG_SIGNATURE, 8) == 0) return PictureFormat::Png;
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return PictureFormat::Jpeg;
  return PictureFormat::Unknown;
}

bool ReadPictureHeader(std::span<const uint8_t> bytes, int& width, int& height) {
  switch (SniffPictureFormat(bytes)) {
    case PictureFormat::Png: return ReadPngSize(bytes, width, height);
    case PictureFormat::Jpeg: return ReadJpegSize(bytes, width, height);
    case PictureFormat::Unknown: break;
  }
  return false;
}

}  // namespace tessera::engine
