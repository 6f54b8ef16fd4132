#include "engine/bundle/texture_payload.h"

#include <algorithm>
#include <string>

namespace tessera::engine {
namespace {

// No PNG or JPEG decodes to more than this many times its own size: deflate
// expands at most 1032-fold, and a 1-bit PNG pixel becomes 32 bits. A
// picture whose header claims more pixels than its file can hold is refused
// before its pixels are allocated.
constexpr uint64_t MAX_PICTURE_EXPANSION = 1032 * 32;

}  // namespace

std::vector<uint8_t> EncodeTexturePayload(const TextureSettings& s, std::span<const uint8_t> imageFile) {
  std::vector<uint8_t> out{uint8_t(s.wrapMode), uint8_t(s.filterMode), uint8_t(s.mipmaps ? 1 : 0), 0};
  out.insert(out.end(), imageFile.begin(), imageFile.end());
  return out;
}

BundleResult<TexturePayload> DecodeTexturePayload(std::span<const uint8_t> payload) {
  using R = BundleResult<TexturePayload>;
  if (payload.size() < 4) return R::Fail("texture payload truncated");
  if (payload[0] > uint8_t(TextureWrapMode::Mirror) || payload[1] > uint8_t(FilterMode::Trilinear) || payload[3] != 0) {
    return R::Fail("texture payload has unknown settings");
  }
  TexturePayload out;
  out.settings = {TextureWrapMode(payload[0]), FilterMode(payload[1]), (payload[2] & 1) != 0};
  std::span<const uint8_t> file = payload.subspan(4);
  int width = 0, height = 0;
  if (PeekImageSize(file, width, height) && width > 0 && height > 0 &&
      uint64_t(width) * uint64_t(height) * 4 > uint64_t(file.size()) * MAX_PICTURE_EXPANSION) {
    return R::Fail("texture claims " + std::to_string(width) + "x" + std::to_string(height) +
                   " pixels, more than its picture can hold");
  }
  if (!PngChunksFit(file)) return R::Fail("texture picture truncated (a PNG chunk runs past its end)");
  ImageResult image = DecodeImage(file);
  if (!image.ok()) return R::Fail(image.error);
  out.image = std::move(image.image);
  return out;
}

}  // namespace tessera::engine
