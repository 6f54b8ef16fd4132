/*
 * Shrinks or resizes textures on the CPU. The limiting call picks one scale for both sides and
 * passes the resulting size to the resize, which samples the source once per target pixel. Errors
 * thrown on the way are logged and answered with the source pointer, so a caller detects failure
 * by comparing pointers, not by testing for null.
 */
#include "assets/texture_helper.h"

#include <algorithm>
#include <stdexcept>

#include "logging/game_debug.h"
#include "engine/render/image_codec.h"

namespace tessera {

std::shared_ptr<engine::Texture2D> TextureHelper::ResizeTexture(const std::shared_ptr<engine::Texture2D>& source,
                                                                int targetWidth, int targetHeight, bool destroySource) {
  if (!source) return nullptr;
  try {
    // Checked before the sizes are converted to size_t, where a negative side would become a huge
    // allocation.
    if (targetWidth <= 0 || targetHeight <= 0 || targetWidth > engine::MAX_IMAGE_SIDE ||
        targetHeight > engine::MAX_IMAGE_SIDE) {
      throw std::invalid_argument("ResizeTexture: bad target size " + std::to_string(targetWidth) + "x" +
                                  std::to_string(targetHeight));
    }
    auto target = std::make_shared<engine::Texture2D>(targetWidth, targetHeight, source->format(), false);
    target->set_name(source->name());
    std::vector<engine::Color> pixels(size_t(targetWidth) * size_t(targetHeight));
    for (int y = 0; y < targetHeight; ++y) {
      for (int x = 0; x < targetWidth; ++x) {
        // Rows are stored one after another. For width 4 the samples lie at 0, 0.25, 0.5 and 0.75,
        // never at 1.
        pixels[size_t(y) * size_t(targetWidth) + size_t(x)] =
            source->GetPixelBilinear(float(x) / float(targetWidth), float(y) / float(targetHeight));
      }
    }
    target->SetPixels(pixels);
    target->Apply();
    // Destroyed last, so an exception in any earlier step still leaves a usable source to return.
    if (destroySource) source->Destroy();
    return target;
  } catch (const std::exception& e) {
    GameDebug::LogException(e);
    return source;
  }
}

std::shared_ptr<engine::Texture2D> TextureHelper::LimitingTextureSize(const std::shared_ptr<engine::Texture2D>& tex,
                                                                      int limitedWidth, int limitedHeight,
                                                                      bool destroySource) {
  if (!tex || (tex->width() <= limitedWidth && tex->height() <= limitedHeight)) return tex;
  // Taking the smaller ratio keeps the proportions while meeting both limits.
  double scale = std::min(double(limitedWidth) / tex->width(), double(limitedHeight) / tex->height());
  return ResizeTexture(tex, int(tex->width() * scale), int(tex->height() * scale), destroySource);
}

}  // namespace tessera
