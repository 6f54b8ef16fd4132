// Lookups of the interface atlas and font data.
#include "engine/render/ui_atlas.h"
#include "engine/render/ui_font.h"

namespace tessera::engine {

// Linear search; the first of any duplicate names wins. The pointer refers into sprites_, so
// changes to spriteList() can invalidate it.
const UISpriteData* UIAtlas::GetSprite(std::string_view name) const {
  for (const auto& sprite : sprites_) {
    if (sprite.name == name) return &sprite;
  }
  return nullptr;
}

bool UIAtlas::ReleaseTextures() {
  bool released = false;
  if (texture_) released |= texture_->ReleasePixels();
  // A successful release of the main picture does not skip this one.
  if (alphaTexture_) released |= alphaTexture_->ReleasePixels();
  return released;
}

const UIGlyph* UIFont::GetGlyph(uint32_t codePoint) const {
  auto it = glyphs_.find(codePoint);
  return it == glyphs_.end() ? nullptr : &it->second;
}

}  // namespace tessera::engine
