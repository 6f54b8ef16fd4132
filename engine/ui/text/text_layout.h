#pragma once
// TextLayout: the toolkit's text-layout service. Given a text with markup,
// a face, a size, spacing, alignment and a box, it produces the glyph quads
// (positions, texture coordinates, colours), the symbol quads, link regions
// and the printed size. Labels use it, and so can anything that builds its
// own mesh (heads-up labels): it needs no widget, panel or scene.
//
// Coordinates: pixels, x to the right, y up, with the top-left corner of
// the text box at (0, 0); the first line's top is y = 0 and lines go down
// (negative y). Glyph metrics come at `fontSize` and are then multiplied by
// `fontScale`; spacing is in pixels at fontScale 1 and scaled the same way;
// the box (regionWidth, regionHeight) is in final units.
//
// Lines break at '\n', after spaces and around wide (CJK) characters; a
// word longer than a line breaks between characters. Text that does not fit
// the box height or the line limit is cut, and the output says how much fit.
// Main thread only (faces are not thread-safe); Print reuses the output's
// lists, so a caller that keeps one TextOutput allocates nothing once warm.

#include <string>
#include <string_view>
#include <vector>

#include "engine/math/vector.h"
#include "engine/ui/text/text_face.h"
#include "engine/ui/ui_geometry.h"

namespace tessera::engine {

class TextSymbols;

enum class TextAlignment { Automatic, Left, Center, Right, Justified };
enum class SymbolStyle { None, Normal, Colored };

struct TextSettings {
  static constexpr float UNBOUNDED = 1000000.0f;

  TextFace* face = nullptr;              // required; nothing is printed without one
  const TextSymbols* symbols = nullptr;  // emoji and other pictures in text
  int fontSize = 16;
  float fontScale = 1;
  FontStyle fontStyle = FontStyle::Normal;
  float spacingX = 0;
  float spacingY = 0;
  TextAlignment alignment = TextAlignment::Left;  // Automatic reads as Left here
  float regionWidth = UNBOUNDED;
  float regionHeight = UNBOUNDED;
  int maxLines = 0;      // 0: no limit
  bool encoding = true;  // read markup (and the installed extensions)
  SymbolStyle symbolStyle = SymbolStyle::Normal;
  Color tint = Color::white();
  bool gradient = false;
  Color gradientTop = Color::white();
  Color gradientBottom{0.7f, 0.7f, 0.7f, 1};
  bool premultiply = false;  // colours premultiplied by alpha
};

struct TextUrl {
  std::string url;
  Rect rect;  // one per line the link covers, in layout coordinates
};

struct TextOutput {
  UIGeometry glyphs;   // quads over the face's texture
  UIGeometry symbols;  // quads over the symbols' texture
  std::vector<TextUrl> urls;
  Vector2 printedSize;
  int lineCount = 0;
  bool fitted = true;      // the whole text fitted the box and line limit
  size_t fittedBytes = 0;  // length of the leading part of the text that was printed

  void Clear();
};

class TextLayout {
 public:
  // Lays `text` out into `out` (cleared first).
  static void Print(std::string_view text, const TextSettings& settings, TextOutput& out);
  // The printed size only (no geometry is kept).
  static Vector2 CalculatePrintedSize(std::string_view text, const TextSettings& settings);
  // The text as printed: line breaks inserted where lines wrap, spaces at the
  // wrap points dropped, cut where the box is full. True when all of it fitted.
  static bool WrapText(std::string_view text, const TextSettings& settings, std::string& wrapped);
};

}  // namespace tessera::engine
