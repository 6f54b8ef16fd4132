#pragma once
// An interface atlas: one picture holding many named sprites, with the
// material that draws it and, on devices whose compressed formats lack
// alpha, a separate alpha picture. The atlas stays loaded while its
// pictures may be released from memory and reloaded on the next draw
// (Texture::ReleasePixels). The UI toolkit draws from it; it may extend the
// type. Pixel rectangles count from the picture's top-left corner, as
// atlas tools write them. Main thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/asset.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"

namespace tessera::engine {

struct UISpriteData {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;  // pixels, from the top-left
  int borderLeft = 0, borderRight = 0, borderTop = 0, borderBottom = 0;
  int paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
};

class UIAtlas : public Asset {
 public:
  using Asset::Asset;

  const std::shared_ptr<Texture>& texture() const { return texture_; }
  void set_texture(std::shared_ptr<Texture> t) { texture_ = std::move(t); }
  const std::shared_ptr<Texture>& alphaTexture() const { return alphaTexture_; }
  void set_alphaTexture(std::shared_ptr<Texture> t) { alphaTexture_ = std::move(t); }
  const std::shared_ptr<Material>& spriteMaterial() const { return material_; }
  void set_spriteMaterial(std::shared_ptr<Material> m) { material_ = std::move(m); }
  float pixelSize() const { return pixelSize_; }
  void set_pixelSize(float s) { pixelSize_ = s; }
  bool premultipliedAlpha() const { return premultiplied_; }
  void set_premultipliedAlpha(bool p) { premultiplied_ = p; }

  std::vector<UISpriteData>& spriteList() { return sprites_; }
  const std::vector<UISpriteData>& spriteList() const { return sprites_; }
  const UISpriteData* GetSprite(std::string_view name) const;

  // Releases the pixels of the main and alpha pictures (where they can be
  // reloaded); true when anything was released.
  bool ReleaseTextures();

 private:
  std::shared_ptr<Texture> texture_;
  std::shared_ptr<Texture> alphaTexture_;
  std::shared_ptr<Material> material_;
  float pixelSize_ = 1;
  bool premultiplied_ = false;
  std::vector<UISpriteData> sprites_;
};

}  // namespace tessera::engine
