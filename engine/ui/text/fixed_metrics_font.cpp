/*
 * Supplies made-up glyph boxes from nothing but the character code and the size, through one
 * stateless shared object that needs no Prepare call.
 */
#include "engine/ui/text/fixed_metrics_font.h"

#include <cmath>

namespace tessera::engine {

FixedMetricsFont& FixedMetricsFont::Shared() {
  static FixedMetricsFont font;
  return font;
}

bool FixedMetricsFont::IsWide(char32_t ch) {
  return (ch >= 0x1100 && ch <= 0x115F) || (ch >= 0x2E80 && ch <= 0xA4CF) || (ch >= 0xAC00 && ch <= 0xD7A3) ||
         (ch >= 0xF900 && ch <= 0xFAFF) || (ch >= 0xFE30 && ch <= 0xFE4F) || (ch >= 0xFF00 && ch <= 0xFF60) ||
         (ch >= 0xFFE0 && ch <= 0xFFE6) || (ch >= 0x20000 && ch <= 0x3FFFD);
}

bool FixedMetricsFont::GetGlyph(char32_t ch, int size, FontStyle, GlyphMetrics& out) {
  if (ch < 0x20 || ch == 0x7F) return false;
  const float em = static_cast<float>(size);
  out = {};
  // At size 15 a Latin letter advances round(7.5) = 8 and a wide character 15; rounding keeps
  // narrow advances whole.
  out.advance = IsWide(ch) ? em : std::round(em * 0.5f);
  if (ch != ' ' && ch != 0x3000) {
    out.width = out.advance;
    out.height = em;
  }
  return true;
}

}  // namespace tessera::engine
