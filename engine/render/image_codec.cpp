/*
 * Turns PNG and JPEG bytes into RGBA8 pixels and back, and resizes such pixels. DecodeImage checks
 * chunk lengths, signature, header and dimensions before any pixel buffer is allocated, then hands
 * JPEG to libjpeg-turbo and PNG to stb. The libraries work top row first, so decoders flip rows on
 * the way out and encoders on the way in. Failures come back as an error text from decoding and as
 * an empty result from encoding and resizing.
 */
#include "engine/render/image_codec.h"

#include <climits>
#include <cstring>
#include <memory>

#include <stb_image.h>
#include <turbojpeg.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include "engine/render/picture_header.h"

namespace tessera::engine {
namespace {

// stb hands rows top first; the engine keeps them bottom first.
void FlipRows(std::vector<uint8_t>& pixels, int width, int height) {
  const size_t row = size_t(width) * 4;
  std::vector<uint8_t> tmp(row);
  // Swaps rows from both ends towards the middle: with 3 rows, 0 and 2 change places and 1 stays.
  for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    uint8_t* a = pixels.data() + row * size_t(top);
    uint8_t* b = pixels.data() + row * size_t(bottom);
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
}

bool ValidImage(const DecodedImage& image) {
  // Widening before multiplying avoids int overflow: 30000 x 30000 x 4 is 3.6 billion. The
  // encoders and ResizeImage rely on this check, since they pass the raw pointer on with these
  // dimensions.
  return image.width > 0 && image.height > 0 &&
         image.pixels.size() == size_t(image.width) * size_t(image.height) * 4;
}

void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  auto* bytes = static_cast<const uint8_t*>(data);
  // The writer may deliver its output in several pieces, so each one is appended.
  out->insert(out->end(), bytes, bytes + size);
}

std::vector<uint8_t> TopFirst(const DecodedImage& image) {
  std::vector<uint8_t> rows = image.pixels;
  FlipRows(rows, image.width, image.height);
  return rows;
}

// JPEG goes through libjpeg-turbo: the image library's JPEG decoder aborts
// the process on some damaged Huffman tables.
ImageResult DecodeJpeg(std::span<const uint8_t> bytes) {
  ImageResult result;
  // Owns the decompressor, so each return path below releases it.
  std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  auto failed = [&] {
    result.error = std::string("damaged picture: ") + tjGetErrorStr2(handle.get());
    return result;
  };
  if (!handle) return failed();
  if (tjDecompressHeader3(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                          &subsampling, &colorspace) != 0) {
    return failed();
  }
  // Checked again on the sizes libjpeg-turbo itself reports, because the buffer is sized from
  // them. At the limit it takes 16384 x 16384 x 4 bytes, or 1 GiB.
  if (width <= 0 || height <= 0 || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE) {
    result.error = "picture of " + std::to_string(width) + "x" + std::to_string(height) + " pixels is too large (at most " +
                   std::to_string(MAX_IMAGE_SIDE) + " pixels a side)";
    return result;
  }
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
  // A warning means data was missing or wrong: the picture is damaged too.
  if (tjDecompress2(handle.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), pixels.data(), width, 0,
                    height, TJPF_RGBA, 0) != 0) {
    return failed();
  }
  FlipRows(pixels, width, height);
  result.image = DecodedImage{width, height, std::move(pixels)};
  return result;
}

}  // namespace

bool PeekImageSize(std::span<const uint8_t> bytes, int& width, int& height) {
  return ReadPictureHeader(bytes, width, height);
}

bool PngChunksFit(std::span<const uint8_t> bytes) {
  static constexpr uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Anything without the PNG signature passes; DecodeImage judges the format afterwards.
  if (bytes.size() < 8 || std::memcmp(bytes.data(), SIGNATURE, 8) != 0) return true;
  size_t at = 8;
  while (bytes.size() - at >= 8) {
    // Big-endian length, held in 64 bits so that adding 12 cannot wrap: in 32 bits, 0xFFFFFFFF +
    // 12 would become 11 and pass the test.
    const uint64_t length =
        uint64_t(bytes[at]) << 24 | uint64_t(bytes[at + 1]) << 16 | uint64_t(bytes[at + 2]) << 8 | bytes[at + 3];
    // The 12 bytes are length, type and checksum. This test also keeps at within the file, so the
    // unsigned subtraction in the loop condition cannot underflow.
    if (length + 12 > bytes.size() - at) return false;
    if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0) return true;
    // A 13-byte IHDR chunk takes 25 bytes, moving at from 8 to 33.
    at += size_t(length) + 12;
  }
  return true;  // cut short: the decoder reports what is missing
}

ImageResult DecodeImage(std::span<const uint8_t> bytes) {
  ImageResult result;
  if (!PngChunksFit(bytes)) {
    result.error = "damaged picture: a PNG chunk runs past the end of the file";
    return result;
  }
  // Only PNG and JPEG reach the image library: it knows more formats, and
  // their decoders are not made for hostile files.
  if (SniffPictureFormat(bytes) == PictureFormat::Unknown) {
    result.error = "not a PNG or JPEG picture";
    return result;
  }
  int w = 0, h = 0;
  // stb takes the length as an int, so larger inputs must stop here, before the cast.
  if (!ReadPictureHeader(bytes, w, h) || bytes.size() > size_t(INT_MAX)) {
    result.error = "damaged picture: its header is cut short";
    return result;
  }
  if (w <= 0 || h <= 0) {
    result.error = "damaged picture: it says it is " + std::to_string(w) + "x" + std::to_string(h) + " pixels";
    return result;
  }
  if (w > MAX_IMAGE_SIDE || h > MAX_IMAGE_SIDE) {
    result.error = "picture of " + std::to_string(w) + "x" + std::to_string(h) + " pixels is too large (at most " +
                   std::to_string(MAX_IMAGE_SIDE) + " pixels a side)";
    return result;
  }
  if (SniffPictureFormat(bytes) == PictureFormat::Jpeg) return DecodeJpeg(bytes);
  int comp = 0;
  // The final 4 requests RGBA whatever the file holds; comp receives the file's own channel count
  // and is not used.
  stbi_uc* data = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &comp, 4);
  if (data == nullptr) {
    const char* reason = stbi_failure_reason();
    result.error = std::string("damaged picture: ") + (reason ? reason : "unknown");
    return result;
  }
  result.image.width = w;
  result.image.height = h;
  result.image.pixels.assign(data, data + size_t(w) * size_t(h) * 4);
  // The pixels were copied into the vector above, so stb's buffer can go.
  stbi_image_free(data);
  FlipRows(result.image.pixels, w, h);
  return result;
}

std::vector<uint8_t> EncodePng(const DecodedImage& image) {
  std::vector<uint8_t> out;
  if (!ValidImage(image)) return out;
  std::vector<uint8_t> rows = TopFirst(image);
  if (!stbi_write_png_to_func(AppendBytes, &out, image.width, image.height, 4, rows.data(), image.width * 4)) {
    // Drops whatever was appended before the failure, so callers can test for an empty result.
    out.clear();
  }
  return out;
}

std::vector<uint8_t> EncodeJpg(const DecodedImage& image, int quality) {
  std::vector<uint8_t> out;
  if (!ValidImage(image)) return out;
  std::vector<uint8_t> rows = TopFirst(image);
  // Out-of-range quality is clamped, not refused: 0 becomes 1 and 150 becomes 100.
  if (quality < 1) quality = 1;
  if (quality > 100) quality = 100;
  if (!stbi_write_jpg_to_func(AppendBytes, &out, image.width, image.height, 4, rows.data(), quality)) {
    out.clear();
  }
  return out;
}

DecodedImage ResizeImage(const DecodedImage& image, int width, int height) {
  DecodedImage out;
  if (!ValidImage(image) || width <= 0 || height <= 0 || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE) return out;
  out.width = width;
  out.height = height;
  out.pixels.resize(size_t(width) * size_t(height) * 4);
  // Zero strides mean tightly packed rows. Source and target share the same row order, so no flip
  // is needed. The aspect ratio is not preserved.
  if (!stbir_resize_uint8(image.pixels.data(), image.width, image.height, 0, out.pixels.data(), width, height, 0, 4)) {
    return {};
  }
  return out;
}

}  // namespace tessera::engine
