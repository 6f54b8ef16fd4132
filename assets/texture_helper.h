#pragma once
// TextureHelper: texture down-scaling by bilinear sampling. Never throws:
// a failure is logged and the source comes back unchanged. Main thread.

#include <memory>

#include "engine/render/texture.h"

namespace tessera {

class TextureHelper {
 public:
  // A new texture of the target size (no mipmaps, the source's format):
  // target pixel (x, y) is the source sampled at (x / width, y / height).
  // Null for a null source; the source is destroyed when asked.
  static std::shared_ptr<engine::Texture2D> ResizeTexture(const std::shared_ptr<engine::Texture2D>& source,
                                                          int targetWidth, int targetHeight, bool destroySource = true);
  // The texture itself when it fits both limits; otherwise resized by
  // min(limitedWidth / width, limitedHeight / height), each side truncated.
  static std::shared_ptr<engine::Texture2D> LimitingTextureSize(const std::shared_ptr<engine::Texture2D>& tex,
                                                                int limitedWidth, int limitedHeight,
                                                                bool destroySource = true);
};

}  // namespace tessera
