/*
 * Appends counts and length-prefixed texts to the buffer, rejecting sizes above the int32 range
 * before any byte is written.
 */
#include "update/binary_writer.h"

#include <limits>
#include <stdexcept>

namespace tessera {

void BinaryWriter::WriteCount(size_t count) {
  if (count > size_t(std::numeric_limits<int32_t>::max())) throw std::length_error("count does not fit the format");
  WriteInt32(int32_t(count));
}

void BinaryWriter::WriteString(std::string_view text) {
  if (text.size() > size_t(std::numeric_limits<int32_t>::max())) throw std::length_error("text does not fit the format");
  uint32_t length = uint32_t(text.size());
  uint8_t prefix[5];
  size_t n = 0;
  // The body runs at least once, so an empty text still gets its single zero length byte.
  do {
    uint8_t b = length & 0x7F;
    length >>= 7;
    // The high bit says another group follows: 300 becomes 0xAC 0x02.
    prefix[n++] = length ? (b | 0x80) : b;
  } while (length);
  size_t at = bytes_.size();
  bytes_.resize(at + n + text.size());
  std::memcpy(bytes_.data() + at, prefix, n);
  if (!text.empty()) std::memcpy(bytes_.data() + at + n, text.data(), text.size());
}

}  // namespace tessera
