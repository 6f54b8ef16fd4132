/*
 * Checks names and suffixes that become parts of file paths, returning a fixed message for the
 * first problem found or null. A name first gets a fast scan for unusual bytes; only if that finds
 * one do the slower searches and the UTF-8 decoder run. The path components are checked last.
 */
#include "update/resource_name.h"

#include <cstdint>
#include <cstring>

namespace tessera {
namespace {

bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    // Runs of ASCII, eight bytes at a time.
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      // A set top bit means a non-ASCII byte somewhere in the word; the code below then steps
      // through it byte by byte.
      if (word & 0x8080808080808080ull) break;
      p += 8;
    }
    if (p == end) break;
    unsigned c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    size_t n;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The lead byte and its n continuation bytes must all lie before the end, or the loop below
    // would read past the text.
    if (size_t(end - p) <= n) return false;
    for (size_t i = 1; i <= n; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // kMin is indexed by the number of continuation bytes and rejects overlong forms: C0 AF
    // decodes to 0x2F, a "/", which is below 0x80. Surrogates and values above 0x10FFFF fail too.
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += n + 1;
  }
  return true;
}

}  // namespace

const char* ResourceNameProblem(std::string_view name) {
  if (name.empty()) return "empty name";
  // Forbidden and non-ASCII bytes, eight at a time.
  constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull, backslashes = ones * '\\';
  // Nonzero exactly when v has a zero byte: 00 - 01 gives FF, whose top bit survives, while 61 -
  // 01 gives 60. A borrow may also mark a neighbouring byte, so only zero or nonzero counts. XOR
  // with backslashes turns each backslash into a zero byte.
  auto zeroByte = [](uint64_t v) { return (v - ones) & ~v & highs; };
  uint64_t special = 0;
  size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    uint64_t v;
    std::memcpy(&v, name.data() + i, 8);
    special |= zeroByte(v) | zeroByte(v ^ backslashes) | (v & highs);
  }
  for (; i < name.size(); ++i) {
    unsigned char c = name[i];
    special |= (c == 0 || c == '\\' || c >= 0x80) ? 1 : 0;
  }
  if (special) {
    if (name.find('\\') != std::string_view::npos) return "backslash in name";
    if (name.find('\0') != std::string_view::npos) return "NUL in name";
    if (!IsValidUtf8(name)) return "name is not UTF-8";
  }
  if (name.front() == '/') return "absolute path";
  for (size_t start = 0;;) {
    size_t slash = name.find('/', start);
    size_t end = slash == std::string_view::npos ? name.size() : slash;
    std::string_view part = name.substr(start, end - start);
    // Also catches a trailing slash: for "a/" the last part starts at the end of the name and is
    // empty.
    if (part.empty()) return "empty path component";
    if (part == "." || part == "..") return "relative path component";
    if (slash == std::string_view::npos) return nullptr;
    start = slash + 1;
  }
}

const char* FileSuffixProblem(std::string_view suffix) {
  // The explicit length 3 keeps the NUL in the search set.
  if (suffix.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return "separator in suffix";
  if (suffix.find("..") != std::string_view::npos) return "\"..\" in suffix";
  return nullptr;
}

}  // namespace tessera
