#include "engine/bundle/texture_payload.h"

namespace tessera::engine {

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
  ImageResult image = DecodeImage(payload.subspan(4));
  if (!image.ok()) return R::Fail(image.error);
  out.image = std::move(image.image);
  return out;
}

}  // namespace tessera::engine
