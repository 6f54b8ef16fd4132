/*
 * Counts frames per emoji prefix from an atlas's sprite names and uses the counts to rewrite codes
 * in text. CodeAt recognises codes in both sprite names and text, so the two agree on what a
 * prefix looks like. The counts sit in per-engine state; until an atlas has been counted, each
 * prefix has 0 frames and ReplaceEmojiPrefix returns its text unchanged.
 */
#include "ui/emoji_data_model.h"

#include <cstdio>
#include <optional>

#include "engine/core/per_engine.h"
#include "engine/render/ui_atlas.h"

namespace tessera {
namespace {

struct State {
  // Unset until the first atlas is counted. An atlas without emoji leaves an empty map, which
  // still counts as done.
  std::optional<std::map<std::string, int>> info;
};
State& S() { return engine::PerEngine<State>(); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the code "#" + 1..3 digits at text[i], or 0.
size_t CodeAt(std::string_view text, size_t i) {
  if (text[i] != '#') return 0;
  size_t n = 0;
  while (n < 3 && i + 1 + n < text.size() && IsDigit(text[i + 1 + n])) ++n;
  return n ? n + 1 : 0;
}

}  // namespace

void EmojiDataModel::InitEmojiInfo(const engine::UIAtlas* atlas) {
  State& s = S();
  if (!atlas || s.info) return;
  auto& info = s.info.emplace();
  for (const auto& sprite : atlas->spriteList()) {
    const std::string_view name = sprite.name;
    for (size_t i = 0; i < name.size(); ++i) {
      if (size_t n = CodeAt(name, i)) {
        // Sprites "#12_00" and "#12_01" bring "#12" to 2; the break keeps a sprite from being
        // counted twice.
        ++info[std::string(name.substr(i, n))];
        break;
      }
    }
  }
}

const std::map<std::string, int>& EmojiDataModel::GetEmojiInfo() {
  // Static because the function returns a reference, which must outlive the call.
  static const std::map<std::string, int> kEmpty;
  const auto& info = S().info;
  return info ? *info : kEmpty;
}

int EmojiDataModel::GetEmotionMaxFrameCount(std::string_view prefix) {
  const auto& info = GetEmojiInfo();
  auto it = info.find(std::string(prefix));
  return it == info.end() ? 0 : it->second;
}

std::string EmojiDataModel::FrameName(std::string_view prefix, int frame) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "_%02d", frame);
  return std::string(prefix) + digits;
}

std::string EmojiDataModel::ReplaceEmojiPrefix(std::string_view text, std::map<std::string, int>& used) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size();) {
    const size_t n = CodeAt(text, i);
    if (!n) {
      out += text[i++];
      continue;
    }
    const std::string_view code = text.substr(i, n);
    bool replaced = false;
    // Tries the longest prefix first: with "#1" and "#12" known, "#123" fails, "#12" matches and
    // the "3" is copied after the frame name.
    for (size_t len = n; len >= 2; --len) {
      const std::string prefix(code.substr(0, len));
      if (GetEmotionMaxFrameCount(prefix) > 0) {
        out += FrameName(prefix, 0);
        out += code.substr(len);
        used[prefix] = 0;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += code;
    i += n;
  }
  return out;
}

std::string EmojiDataModel::StripEmojiPrefix(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t n = CodeAt(text, i);
    if (!n) {
      out += text[i++];
      continue;
    }
    // The bound ensures that all three characters after the code exist: "#12_00" is removed whole,
    // while "#12_0" leaves "_0".
    if (i + n + 2 < text.size() && text[i + n] == '_' && IsDigit(text[i + n + 1]) && IsDigit(text[i + n + 2])) {
      n += 3;
    }
    i += n;
  }
  return out;
}

}  // namespace tessera
