#pragma once
// UIFontFace: the TextFace of a UIFont asset. Bitmap fonts give their glyph
// rectangles (pixels from the top-left of the glyph picture, an atlas sprite
// or the font's own texture) scaled from the font's size to the requested
// size; a glyph's offsetY counts down from the top of the line. Dynamic
// fonts lay out with the TrueTypeFont of their file name, or with the
// fixed-metrics face when no such file is found.
//
// The face caches the ASCII glyphs of its font: call Refresh() after
// editing a font's glyph table. Where the glyph picture lives is re-read at
// every Prepare(). Main thread only.

#include <array>
#include <memory>

#include "engine/render/ui_font.h"
#include "engine/ui/text/text_face.h"

namespace tessera::engine {

class UIFontFace : public TextFace {
 public:
  explicit UIFontFace(std::shared_ptr<const UIFont> font = nullptr);

  const std::shared_ptr<const UIFont>& font() const { return font_; }
  // Switches to another font (no work when it is the same one).
  void Reset(std::shared_ptr<const UIFont> font);
  void Refresh();

  void Prepare(std::string_view text, int size, FontStyle style) override;
  bool GetGlyph(char32_t ch, int size, FontStyle style, GlyphMetrics& out) override;
  float GetKerning(char32_t previous, char32_t ch, int size) override;
  float LineHeight(int size) const override;
  float Baseline(int size) const override;
  std::shared_ptr<Texture> texture() const override;

 private:
  const UIGlyph* Find(char32_t ch) const;
  float Scale(int size) const;

  std::shared_ptr<const UIFont> font_;
  std::shared_ptr<TextFace> dynamic_;  // for dynamic fonts
  std::array<const UIGlyph*, 128> ascii_{};
  // Glyph picture placement inside its texture, in pixels, and 1 / texture size.
  float originX_ = 0, originY_ = 0, textureHeight_ = 0, invWidth_ = 0, invHeight_ = 0;
};

}  // namespace tessera::engine
