/*
 * Converts between UTF-8 bytes and code points. Decode takes the sequence length from the first
 * byte, gathers the continuation bytes and then checks the value; Append does the reverse, and
 * Length walks a text with Decode, so both agree on how malformed bytes count.
 */
#include "engine/ui/text/utf8.h"

namespace tessera::engine::utf8 {

size_t Decode(std::string_view text, size_t index, char32_t& out) {
  const auto b0 = static_cast<unsigned char>(text[index]);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  size_t need;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    need = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    need = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    need = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    out = REPLACEMENT;
    return 1;
  }
  // The first byte and need more must fit: with two bytes left and need 2, 2 <= 2 refuses the
  // sequence before the loop reads past the end.
  if (text.size() - index <= need) {
    out = REPLACEMENT;
    return 1;
  }
  for (size_t i = 1; i <= need; ++i) {
    const auto b = static_cast<unsigned char>(text[index + i]);
    if ((b & 0xC0) != 0x80) {
      out = REPLACEMENT;
      return 1;
    }
    // Six bits per continuation byte: E2 82 AC gives 0x2, 0x82, then 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // min catches overlong forms: C0 80 gathers to 0, below 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    out = REPLACEMENT;
    return 1;
  }
  out = cp;
  return need + 1;
}

void Append(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = REPLACEMENT;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

size_t Length(std::string_view text) {
  size_t n = 0;
  char32_t cp;
  for (size_t i = 0; i < text.size(); i += Decode(text, i, cp)) ++n;
  return n;
}

}  // namespace tessera::engine::utf8
