/*
 * Answers glyph, kerning and line queries for a UIFont by one of two routes. A dynamic font
 * forwards to the TrueTypeFont found by Refresh, or takes its metrics from the shared
 * fixed-metrics face when there is none. A bitmap font looks up its own glyph table and scales the
 * numbers to the requested size. For bitmap fonts Prepare must run before GetGlyph, since it sets
 * the origin and inverse texture size that turn pixel rectangles into texture coordinates.
 */
#include "engine/ui/text/ui_font_face.h"

#include "engine/render/texture.h"
#include "engine/ui/text/fixed_metrics_font.h"
#include "engine/ui/text/true_type_font.h"

namespace tessera::engine {

UIFontFace::UIFontFace(std::shared_ptr<const UIFont> font) { Reset(std::move(font)); }

void UIFontFace::Reset(std::shared_ptr<const UIFont> font) {
  // A null font goes on to Refresh, which clears the cached glyphs and the dynamic face.
  if (font == font_ && font) return;
  font_ = std::move(font);
  Refresh();
}

void UIFontFace::Refresh() {
  ascii_.fill(nullptr);
  dynamic_.reset();
  if (!font_) return;
  if (font_->isDynamic()) {
    dynamic_ = TrueTypeFont::Find(font_->dynamicFontName());
    return;
  }
  for (const auto& [cp, glyph] : font_->glyphs()) {
    // Stopping here relies on glyphs() running in ascending code point order. The stored pointers
    // refer into the font's own table, which font_ keeps alive.
    if (cp >= ascii_.size()) break;
    ascii_[cp] = &glyph;
  }
}

// The callers check font_ first, as it is dereferenced here. A null ASCII entry already means the
// glyph is missing, so the font is not asked again.
const UIGlyph* UIFontFace::Find(char32_t ch) const {
  if (ch < ascii_.size()) return ascii_[ch];
  return font_->GetGlyph(static_cast<uint32_t>(ch));
}

float UIFontFace::Scale(int size) const {
  // A font made at size 32 and requested at 24 is scaled by 0.75.
  return font_->size() > 0 ? static_cast<float>(size) / static_cast<float>(font_->size()) : 1.0f;
}

void UIFontFace::Prepare(std::string_view text, int size, FontStyle style) {
  // Cleared first so that a font without a usable picture yields zero texture coordinates instead
  // of those of an earlier picture; its metrics still work.
  originX_ = originY_ = textureHeight_ = invWidth_ = invHeight_ = 0;
  if (!font_) return;
  if (font_->isDynamic()) {
    if (dynamic_) dynamic_->Prepare(text, size, style);
    return;
  }
  std::shared_ptr<Texture> picture = texture();
  if (!picture || picture->width() <= 0 || picture->height() <= 0) return;
  if (font_->atlas()) {
    if (const UISpriteData* sprite = font_->atlas()->GetSprite(font_->spriteName())) {
      originX_ = static_cast<float>(sprite->x + sprite->paddingLeft);
      originY_ = static_cast<float>(sprite->y + sprite->paddingTop);
    }
  }
  textureHeight_ = static_cast<float>(picture->height());
  invWidth_ = 1.0f / static_cast<float>(picture->width());
  invHeight_ = 1.0f / textureHeight_;
}

bool UIFontFace::GetGlyph(char32_t ch, int size, FontStyle style, GlyphMetrics& out) {
  if (!font_) return false;
  if (font_->isDynamic()) {
    return dynamic_ ? dynamic_->GetGlyph(ch, size, style, out)
                    : FixedMetricsFont::Shared().GetGlyph(ch, size, style, out);
  }
  const UIGlyph* g = Find(ch);
  if (!g) return false;
  const float s = Scale(size);
  out.offsetX = static_cast<float>(g->offsetX) * s;
  out.offsetY = static_cast<float>(g->offsetY) * s;
  out.width = static_cast<float>(g->width) * s;
  out.height = static_cast<float>(g->height) * s;
  out.advance = static_cast<float>(g->advance) * s;
  const float left = originX_ + static_cast<float>(g->x);
  const float top = originY_ + static_cast<float>(g->y);
  // Glyph rectangles count down from the top, v counts up: in a texture 256 high, a glyph with top
  // 32 and height 16 gets v from 0.8125 to 0.875.
  out.uv0 = {left * invWidth_, (textureHeight_ - top - static_cast<float>(g->height)) * invHeight_};
  out.uv1 = {(left + static_cast<float>(g->width)) * invWidth_, (textureHeight_ - top) * invHeight_};
  return true;
}

float UIFontFace::GetKerning(char32_t previous, char32_t ch, int size) {
  if (!font_) return 0;
  if (font_->isDynamic()) return dynamic_ ? dynamic_->GetKerning(previous, ch, size) : 0;
  const UIGlyph* g = Find(ch);
  if (!g || g->kerning.empty()) return 0;
  // Kerning is stored with the right-hand glyph and keyed by the character before it.
  auto it = g->kerning.find(static_cast<uint32_t>(previous));
  return it == g->kerning.end() ? 0 : static_cast<float>(it->second) * Scale(size);
}

float UIFontFace::LineHeight(int size) const {
  if (!font_) return static_cast<float>(size);
  if (font_->isDynamic()) return dynamic_ ? dynamic_->LineHeight(size) : FixedMetricsFont::Shared().LineHeight(size);
  return static_cast<float>(font_->lineHeight()) * Scale(size);
}

float UIFontFace::Baseline(int size) const {
  if (!font_) return static_cast<float>(size) * 0.8f;
  if (font_->isDynamic()) return dynamic_ ? dynamic_->Baseline(size) : FixedMetricsFont::Shared().Baseline(size);
  // Without a base offset the baseline is four fifths of the font size in whole pixels: 16 gives
  // 64 / 5 = 12, which becomes 24 when drawn at size 32.
  const int base = font_->baseOffset() > 0 ? font_->baseOffset() : font_->size() * 4 / 5;
  return static_cast<float>(base) * Scale(size);
}

std::shared_ptr<Texture> UIFontFace::texture() const {
  if (!font_) return nullptr;
  if (font_->isDynamic()) return dynamic_ ? dynamic_->texture() : nullptr;
  if (font_->atlas()) return font_->atlas()->texture();
  return font_->texture();
}

}  // namespace tessera::engine
