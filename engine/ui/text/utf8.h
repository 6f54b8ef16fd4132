#pragma once
// UTF-8 reading for text layout: one code point at a time, never reading
// past the end. Malformed sequences (stray continuation bytes, overlong
// forms, surrogates, values above U+10FFFF, cut-off sequences) read as
// U+FFFD and consume one byte, so any byte string lays out.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessera::engine::utf8 {

inline constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes the code point at text[index] and returns the bytes it used (>= 1).
// index must be < text.size().
size_t Decode(std::string_view text, size_t index, char32_t& out);

// Appends the UTF-8 form of `cp` (U+FFFD for invalid values).
void Append(std::string& out, char32_t cp);

// Number of code points (malformed bytes count one each).
size_t Length(std::string_view text);

}  // namespace tessera::engine::utf8
