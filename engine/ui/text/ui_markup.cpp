/*
 * Reads markup tags in text and keeps the style they set in a MarkupState. The caller walks the
 * text and offers each position to Parse, which tries the installed extensions and then the
 * built-in tags; the result is the number of bytes consumed, with 0 meaning that the character is
 * plain text. StripMarkup is such a walk. Extensions are kept per engine, with a table of trigger
 * bytes that must be refreshed whenever the list changes.
 */
#include "engine/ui/text/ui_markup.h"

#include <algorithm>
#include <array>

#include "engine/core/per_engine.h"
#include "engine/engine.h"

namespace tessera::engine {
namespace {

struct Extensions {
  std::vector<std::shared_ptr<const MarkupExtension>> list;
  std::array<bool, 256> triggers{};

  void Refresh() {
    triggers.fill(false);
    // Indexed as unsigned char, since a plain char above 127 may be negative.
    for (const auto& e : list) triggers[static_cast<unsigned char>(e->trigger())] = true;
  }
};

Extensions& Installed() { return PerEngine<Extensions>(); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads two characters unchecked, so the caller must ensure they exist. "80" gives 128 / 255,
// about 0.5.
bool HexByte(std::string_view s, size_t at, float& out) {
  int hi = HexDigit(s[at]), lo = HexDigit(s[at + 1]);
  if (hi < 0 || lo < 0) return false;
  out = static_cast<float>(hi * 16 + lo) / 255.0f;
  return true;
}

bool Starts(std::string_view text, size_t index, std::string_view tag) {
  return text.substr(index, tag.size()) == tag;
}

}  // namespace

void MarkupState::Reset(Color base) {
  // The first entry is the base colour. PopColor never removes it, so front() and back() stay
  // valid.
  colors.assign(1, base);
  alpha = 1;
  bold = italic = underline = strikethrough = ignoreColor = false;
  script = ScriptPosition::Normal;
  url = {};
}

void MarkupState::PushColor(Color c) {
  // Scales by the base alpha only, not by enclosing colours: an opaque tag over a base of alpha
  // 0.5 gives 0.5.
  c.a *= colors.front().a;
  colors.push_back(c);
}

bool MarkupState::PopColor() {
  if (colors.size() < 2) return false;
  colors.pop_back();
  return true;
}

Color MarkupState::current() const {
  // Under [c] colours are still pushed and popped but the base is shown; the [AA] alpha applies
  // either way.
  Color c = ignoreColor ? colors.front() : colors.back();
  c.a *= alpha;
  return c;
}

size_t UIMarkup::Parse(std::string_view text, size_t index, MarkupState& state) {
  const char c = text[index];
  Extensions& ext = Installed();
  if (ext.triggers[static_cast<unsigned char>(c)]) {
    // Extensions sharing a trigger are asked in the order installed, and the first to consume
    // something wins. The cap keeps the caller's index within the text.
    for (const auto& e : ext.list) {
      if (e->trigger() != c) continue;
      if (size_t used = e->Parse(text, index, state); used > 0) return std::min(used, text.size() - index);
    }
  }
  return c == '[' ? ParseTag(text, index, state) : 0;
}

size_t UIMarkup::ParseTag(std::string_view text, size_t index, MarkupState& state) {
  if (text[index] != '[') return 0;
  const size_t left = text.size() - index;
  if (left < 3) return 0;

  struct Flag {
    std::string_view open, close;
    bool MarkupState::*member;
  };
  static constexpr Flag kFlags[] = {
      {"[b]", "[/b]", &MarkupState::bold},          {"[i]", "[/i]", &MarkupState::italic},
      {"[u]", "[/u]", &MarkupState::underline},     {"[s]", "[/s]", &MarkupState::strikethrough},
      {"[c]", "[/c]", &MarkupState::ignoreColor},
  };
  if (Starts(text, index, "[-]")) {
    state.PopColor();
    return 3;
  }
  // These are switches, not nested levels: after [b][b] a single [/b] ends bold.
  for (const Flag& f : kFlags) {
    if (Starts(text, index, f.open)) {
      state.*f.member = true;
      return f.open.size();
    }
    if (Starts(text, index, f.close)) {
      state.*f.member = false;
      return f.close.size();
    }
  }
  if (Starts(text, index, "[sub]")) return state.script = ScriptPosition::Subscript, 5;
  if (Starts(text, index, "[sup]")) return state.script = ScriptPosition::Superscript, 5;
  if (Starts(text, index, "[/sub]") || Starts(text, index, "[/sup]")) return state.script = ScriptPosition::Normal, 6;
  if (Starts(text, index, "[/url]")) return state.url = {}, 6;
  if (Starts(text, index, "[url=")) {
    const size_t begin = index + 5;
    // The extra byte leaves room for the closing bracket after an address of exactly MAX_URL
    // bytes. Without a bracket in reach, or with a line break first, the tag stays plain text.
    const size_t limit = std::min(text.size(), begin + MAX_URL + 1);
    for (size_t i = begin; i < limit; ++i) {
      if (text[i] == '\n') return 0;
      if (text[i] == ']') {
        state.url = text.substr(begin, i - begin);
        return i + 1 - index;
      }
    }
    return 0;
  }
  // [AA], [RRGGBB], [RRGGBBAA]
  for (size_t digits : {size_t{2}, size_t{6}, size_t{8}}) {
    // The position of the closing bracket picks the form: in [FF0000] it is at offset 7, so six
    // digits are read. The length check also covers the reads in HexByte.
    if (left < digits + 2 || text[index + digits + 1] != ']') continue;
    std::string_view hex = text.substr(index + 1, digits);
    if (digits == 2) {
      float a;
      if (!HexByte(hex, 0, a)) return 0;
      state.alpha = a;
      return 4;
    }
    Color color;
    if (!ParseColor(hex, color)) return 0;
    state.PushColor(color);
    return digits + 2;
  }
  return 0;
}

// Brackets that are not tags are kept: "[b]Hi[/b] [x]" becomes "Hi [x]".
std::string UIMarkup::StripMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  MarkupState scratch;
  for (size_t i = 0; i < text.size();) {
    if (size_t used = Parse(text, i, scratch); used > 0) {
      i += used;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

std::string UIMarkup::EncodeColor(Color c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (float v : {c.r, c.g, c.b}) {
    // Adding 0.5 rounds to the nearest byte: 0.5 becomes 128, written as 80. Alpha is not written.
    int byte = static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 15]);
  }
  return out;
}

bool UIMarkup::ParseColor(std::string_view hex, Color& out) {
  if (hex.size() != 6 && hex.size() != 8) return false;
  Color c;
  if (!HexByte(hex, 0, c.r) || !HexByte(hex, 2, c.g) || !HexByte(hex, 4, c.b)) return false;
  if (hex.size() == 8 && !HexByte(hex, 6, c.a)) return false;
  // Assigned only once every digit is valid, so a failure leaves the caller's colour untouched.
  out = c;
  return true;
}

void UIMarkup::InstallExtension(std::shared_ptr<const MarkupExtension> extension) {
  if (!extension) return;
  Installed().list.push_back(std::move(extension));
  Installed().Refresh();
}

void UIMarkup::RemoveExtension(const MarkupExtension* extension) {
  auto& list = Installed().list;
  // Matches by identity and removes every entry for that object, including repeated installs.
  std::erase_if(list, [extension](const auto& e) { return e.get() == extension; });
  Installed().Refresh();
}

bool UIMarkup::HasExtensionFor(char byte) { return Installed().triggers[static_cast<unsigned char>(byte)]; }

}  // namespace tessera::engine
