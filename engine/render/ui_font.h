#pragma once
// An interface font: a bitmap font (glyph rectangles in a picture, either
// its own texture or a sprite of an atlas) or a dynamic font named by a
// font file the drawer rasterises. The UI toolkit lays text out with it and
// may extend the type. Glyph rectangles are pixels from the top-left of the
// glyph picture. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/render/asset.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "engine/render/ui_atlas.h"

namespace tessera::engine {

struct UIGlyph {
  int x = 0, y = 0, width = 0, height = 0;
  int offsetX = 0, offsetY = 0;  // from the pen position, pixels
  int advance = 0;
  std::map<uint32_t, int> kerning;  // previous code point -> adjustment
};

class UIFont : public Asset {
 public:
  using Asset::Asset;

  int size() const { return size_; }
  void set_size(int s) { size_ = s; }
  int lineHeight() const { return lineHeight_; }
  void set_lineHeight(int h) { lineHeight_ = h; }
  int baseOffset() const { return baseOffset_; }
  void set_baseOffset(int b) { baseOffset_ = b; }

  // Bitmap glyphs by code point.
  std::map<uint32_t, UIGlyph>& glyphs() { return glyphs_; }
  const std::map<uint32_t, UIGlyph>& glyphs() const { return glyphs_; }
  const UIGlyph* GetGlyph(uint32_t codePoint) const;

  // Where the glyph picture lives: an atlas sprite, or a texture of its own.
  const std::shared_ptr<UIAtlas>& atlas() const { return atlas_; }
  void set_atlas(std::shared_ptr<UIAtlas> a) { atlas_ = std::move(a); }
  const std::string& spriteName() const { return spriteName_; }
  void set_spriteName(std::string n) { spriteName_ = std::move(n); }
  const std::shared_ptr<Texture>& texture() const { return texture_; }
  void set_texture(std::shared_ptr<Texture> t) { texture_ = std::move(t); }
  const std::shared_ptr<Material>& material() const { return material_; }
  void set_material(std::shared_ptr<Material> m) { material_ = std::move(m); }

  // A dynamic font: the font file name (for example "msyh.ttf"); empty for bitmap fonts.
  const std::string& dynamicFontName() const { return dynamicFont_; }
  void set_dynamicFontName(std::string n) { dynamicFont_ = std::move(n); }
  bool isDynamic() const { return !dynamicFont_.empty(); }

 private:
  int size_ = 16;
  int lineHeight_ = 16;
  int baseOffset_ = 0;
  std::map<uint32_t, UIGlyph> glyphs_;
  std::shared_ptr<UIAtlas> atlas_;
  std::string spriteName_;
  std::shared_ptr<Texture> texture_;
  std::shared_ptr<Material> material_;
  std::string dynamicFont_;
};

}  // namespace tessera::engine
