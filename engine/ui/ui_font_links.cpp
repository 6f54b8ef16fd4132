/*
 * Stores font links in a per-engine map of weak pointers, so a link never keeps its target font
 * alive. Lookups return null for a missing, expired or destroyed target.
 */
#include "engine/ui/ui_font_links.h"

#include <algorithm>
#include <map>
#include <vector>

#include "engine/core/per_engine.h"

namespace tessera::engine {
namespace {

struct Links {
  std::weak_ptr<UIFont> emoji;
  std::weak_ptr<UIFont> replacement;
};
struct FontLinks {
  std::map<int64_t, Links> byFont;
};
FontLinks& State() { return PerEngine<FontLinks>(); }

std::shared_ptr<UIFont> Live(const std::weak_ptr<UIFont>& weak) {
  auto font = weak.lock();
  return font && !font->IsDestroyed() ? font : nullptr;
}

}  // namespace

void UIFontLinks::SetEmojiFont(const UIFont& font, std::shared_ptr<UIFont> emojiFont) {
  State().byFont[font.InstanceId()].emoji = emojiFont;
}

std::shared_ptr<UIFont> UIFontLinks::EmojiFont(const UIFont& font) {
  auto it = State().byFont.find(font.InstanceId());
  return it == State().byFont.end() ? nullptr : Live(it->second.emoji);
}

void UIFontLinks::SetReplacement(const UIFont& font, std::shared_ptr<UIFont> replacement) {
  State().byFont[font.InstanceId()].replacement = replacement;
}

std::shared_ptr<UIFont> UIFontLinks::Replacement(const UIFont& font) {
  auto it = State().byFont.find(font.InstanceId());
  return it == State().byFont.end() ? nullptr : Live(it->second.replacement);
}

// Follows live replacements one step at a time and remembers the fonts visited. With A to B to A,
// starting at A, the walk stops at B because A was already seen. A dead replacement ends the chain
// at the font before it, and null gives null.
std::shared_ptr<UIFont> UIFontLinks::Resolve(std::shared_ptr<UIFont> font) {
  std::vector<const UIFont*> seen;
  while (font) {
    seen.push_back(font.get());
    auto next = Replacement(*font);
    if (!next || std::find(seen.begin(), seen.end(), next.get()) != seen.end()) break;
    font = std::move(next);
  }
  return font;
}

}  // namespace tessera::engine
