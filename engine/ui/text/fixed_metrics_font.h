#pragma once
// A face without a font file: every glyph is a box of fixed size, half the
// font size wide (the full size for wide East Asian characters), one font
// size high, with no picture behind it. Labels without a font measure and
// lay out with it, so layout works anywhere, windows or not.

#include "engine/ui/text/text_face.h"

namespace tessera::engine {

class FixedMetricsFont : public TextFace {
 public:
  // The shared instance labels fall back to.
  static FixedMetricsFont& Shared();

  bool GetGlyph(char32_t ch, int size, FontStyle style, GlyphMetrics& out) override;
  float LineHeight(int size) const override { return static_cast<float>(size); }
  float Baseline(int size) const override { return static_cast<float>(size) * 0.8f; }

  // True for characters that take a full em (CJK ideographs, kana, hangul, full-width forms).
  static bool IsWide(char32_t ch);
};

}  // namespace tessera::engine
