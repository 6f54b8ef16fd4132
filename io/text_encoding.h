#pragma once
// Conversions between UTF-8 (the framework's text form) and other encodings,
// through the C library's iconv. Encoding names are iconv names ("GBK",
// "UTF-16LE", "CP437", ...); they are compared without regard to case.
// Thread-safe: every call uses its own converter.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessera {

class EncodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True for "UTF-8" / "utf8" and the like: no conversion is needed.
bool IsUtf8Name(std::string_view encoding);

// Converts bytes in `from` into bytes in `to`. Throws EncodingError for an
// unknown encoding or for input that is not valid in `from`.
std::vector<uint8_t> ConvertEncoding(std::span<const uint8_t> input, std::string_view from, std::string_view to);

// UTF-8 text into the bytes of `encoding`, and back.
std::vector<uint8_t> EncodeText(std::string_view utf8, std::string_view encoding);
std::string DecodeText(std::span<const uint8_t> bytes, std::string_view encoding);

// Text from a byte sequence whose encoding is named by a leading byte-order
// mark (UTF-8, UTF-16 LE/BE, UTF-32 LE/BE); UTF-8 without one. The mark is
// not part of the result.
std::string DecodeWithByteOrderMark(std::span<const uint8_t> bytes);

inline std::span<const uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}
inline std::string_view AsText(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace tessera
