#pragma once
// TextSymbols: character sequences drawn as pictures inside text (emoji and
// emoticons), for example the sprites "#12_00", "#12_01" ... of an emoji
// atlas. Text layout replaces the longest sequence that matches at a
// position by its picture, sized to the font size. Main thread only.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/vector.h"

namespace tessera::engine {

class Texture;
class UIAtlas;

struct TextSymbol {
  std::string sequence;
  Vector2 uv0, uv1;            // bottom-left and top-right texture coordinates
  float width = 0, height = 0;  // picture size in pixels
};

class TextSymbols {
 public:
  void Clear();
  void Add(TextSymbol symbol);
  // Every sprite of `atlas` whose name starts with `prefix` becomes a symbol of that name.
  void AddAtlasSprites(const UIAtlas& atlas, std::string_view prefix);

  // The longest symbol whose sequence starts at text[index], or null.
  const TextSymbol* Match(std::string_view text, size_t index) const;
  bool empty() const { return symbols_.empty(); }
  size_t size() const { return symbols_.size(); }

  // The picture the symbols come from.
  const std::shared_ptr<Texture>& texture() const { return texture_; }
  void set_texture(std::shared_ptr<Texture> t) { texture_ = std::move(t); }

 private:
  std::vector<TextSymbol> symbols_;
  std::array<std::vector<uint32_t>, 256> byFirst_;  // indices, longest first
  std::shared_ptr<Texture> texture_;
};

}  // namespace tessera::engine
