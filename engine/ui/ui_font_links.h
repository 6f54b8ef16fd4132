#pragma once
// Links between interface fonts that the font assets do not carry: a
// font's emoji font (whose atlas holds the emoji sprites "#12_00", ...) and
// its replacement (a font that stands in for it, followed to the end of the
// chain). Keyed by the fonts' instance ids; cleared with the engine.
// Main thread only.

#include <memory>

#include "engine/render/ui_font.h"

namespace tessera::engine {

class UIFontLinks {
 public:
  static void SetEmojiFont(const UIFont& font, std::shared_ptr<UIFont> emojiFont);
  static std::shared_ptr<UIFont> EmojiFont(const UIFont& font);
  static void SetReplacement(const UIFont& font, std::shared_ptr<UIFont> replacement);
  static std::shared_ptr<UIFont> Replacement(const UIFont& font);
  // The last font of `font`'s replacement chain (`font` itself without one;
  // a chain that loops stops before repeating a font).
  static std::shared_ptr<UIFont> Resolve(std::shared_ptr<UIFont> font);
};

}  // namespace tessera::engine
