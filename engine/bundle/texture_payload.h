#pragma once
// The payload of a "texture" bundle entry: four setting bytes (wrap mode,
// filter mode, flags, reserved 0) followed by the PNG or JPEG file. Any
// thread.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/bundle/bundle_result.h"
#include "engine/render/image_codec.h"
#include "engine/render/texture.h"

namespace tessera::engine {

struct TextureSettings {
  TextureWrapMode wrapMode = TextureWrapMode::Repeat;
  FilterMode filterMode = FilterMode::Bilinear;
  bool mipmaps = false;
};

struct TexturePayload {
  TextureSettings settings;
  DecodedImage image;
};

std::vector<uint8_t> EncodeTexturePayload(const TextureSettings& settings, std::span<const uint8_t> imageFile);
BundleResult<TexturePayload> DecodeTexturePayload(std::span<const uint8_t> payload);

}  // namespace tessera::engine
