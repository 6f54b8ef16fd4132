#pragma once
// TextFace: where text layout gets its glyphs. Implementations: UIFontFace
// (the bitmap glyphs of a UIFont asset), TrueTypeFont (a font file
// rasterised with SDL2_ttf into a glyph picture) and FixedMetricsFont (fixed
// advances and no picture, for measuring without any font).
//
// Units are pixels at the requested size. A glyph's quad is placed from the
// pen position (x, to the right) and the top of its line (y, downwards).
// Texture coordinates have (0, 0) at the bottom-left of the picture.
// Main thread only.

#include <memory>
#include <string_view>

#include "engine/math/vector.h"

namespace tessera::engine {

class Texture;

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

struct GlyphMetrics {
  float offsetX = 0;  // quad left, from the pen
  float offsetY = 0;  // quad top, down from the line top
  float width = 0;    // 0: nothing to draw (a space)
  float height = 0;
  float advance = 0;  // pen movement
  Vector2 uv0;        // bottom-left texture coordinate
  Vector2 uv1;        // top-right texture coordinate
};

class TextFace {
 public:
  virtual ~TextFace() = default;

  // Called once before a text is laid out; dynamic faces render the glyphs
  // the text needs here, so lookups during the layout never move them.
  virtual void Prepare(std::string_view /*text*/, int /*size*/, FontStyle /*style*/) {}
  // The glyph of `ch`; false when the face has none.
  virtual bool GetGlyph(char32_t ch, int size, FontStyle style, GlyphMetrics& out) = 0;
  // Extra advance between `previous` and `ch`.
  virtual float GetKerning(char32_t /*previous*/, char32_t /*ch*/, int /*size*/) { return 0; }
  // Distance from one line's top to the next line's top, without extra spacing.
  virtual float LineHeight(int size) const = 0;
  // Distance from the line top down to the baseline.
  virtual float Baseline(int size) const = 0;
  // The picture the glyph coordinates refer to; null when the face has none.
  virtual std::shared_ptr<Texture> texture() const { return nullptr; }
};

}  // namespace tessera::engine
