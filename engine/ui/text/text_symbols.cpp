/*
 * Stores the picture sequences in one vector and files their indices in lists keyed by first byte,
 * so a lookup tests only sequences that can start there. Add keeps each list ordered by length,
 * longest first, and Match returns its first hit, which is therefore the longest. Indices survive
 * growth of the vector; a pointer returned by Match does not, so it must not be kept across Add or
 * Clear.
 */
#include "engine/ui/text/text_symbols.h"

#include <algorithm>

#include "engine/render/ui_atlas.h"

namespace tessera::engine {

void TextSymbols::Clear() {
  symbols_.clear();
  for (auto& list : byFirst_) list.clear();
  texture_.reset();
}

void TextSymbols::Add(TextSymbol symbol) {
  if (symbol.sequence.empty()) return;
  auto& list = byFirst_[static_cast<unsigned char>(symbol.sequence[0])];
  const auto index = static_cast<uint32_t>(symbols_.size());
  const size_t length = symbol.sequence.size();
  symbols_.push_back(std::move(symbol));
  // Inserting before the first strictly shorter sequence keeps equal lengths in the order added,
  // so of two identical sequences the earlier one wins.
  auto at = std::find_if(list.begin(), list.end(),
                         [&](uint32_t other) { return symbols_[other].sequence.size() < length; });
  list.insert(at, index);
}

void TextSymbols::AddAtlasSprites(const UIAtlas& atlas, std::string_view prefix) {
  const auto& picture = atlas.texture();
  if (picture) texture_ = picture;
  const float w = picture ? static_cast<float>(picture->width()) : 0.0f;
  const float h = picture ? static_cast<float>(picture->height()) : 0.0f;
  for (const UISpriteData& sprite : atlas.spriteList()) {
    if (sprite.name.empty() || !sprite.name.starts_with(prefix)) continue;
    TextSymbol symbol{sprite.name};
    symbol.width = static_cast<float>(sprite.width);
    symbol.height = static_cast<float>(sprite.height);
    if (w > 0 && h > 0) {
      // Sprite y counts down from the top and v counts up from the bottom: in a picture 256 high,
      // a sprite at y 0 with height 64 gets v from 0.75 to 1.
      symbol.uv0 = {static_cast<float>(sprite.x) / w, (h - static_cast<float>(sprite.y + sprite.height)) / h};
      symbol.uv1 = {static_cast<float>(sprite.x + sprite.width) / w, (h - static_cast<float>(sprite.y)) / h};
    }
    Add(std::move(symbol));
  }
}

const TextSymbol* TextSymbols::Match(std::string_view text, size_t index) const {
  // The index must lie inside the text, since this byte is read before any length check.
  for (uint32_t i : byFirst_[static_cast<unsigned char>(text[index])]) {
    const std::string& seq = symbols_[i].sequence;
    if (text.size() - index >= seq.size() && text.compare(index, seq.size(), seq) == 0) return &symbols_[i];
  }
  return nullptr;
}

}  // namespace tessera::engine
