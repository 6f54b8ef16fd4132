/*
 * Checks counts and length-prefixed texts against the remaining bytes, moving one cursor forward
 * and throwing at the first mismatch.
 */
#include "update/binary_reader.h"

#include <bit>

static_assert(std::endian::native == std::endian::little, "the file formats are little-endian");

namespace tessera {

void BinaryReader::Fail(const char* what, const char* problem) const {
  throw BinaryFormatError(std::string(what) + " at byte " + std::to_string(pos_) + ": " + problem);
}

size_t BinaryReader::ReadCount(const char* what, size_t minBytesEach) {
  int32_t count = ReadInt32(what);
  if (count < 0) Fail(what, "negative count");
  // Dividing avoids the overflow a multiplication could cause: with 10 bytes left and 4 each, 2
  // passes and 3 fails.
  if (minBytesEach > 0 && size_t(count) > remaining() / minBytesEach) Fail(what, "count larger than the data");
  return size_t(count);
}

std::string_view BinaryReader::ReadStringView(const char* what) {
  uint32_t length = 0;
  for (int shift = 0;; shift += 7) {
    if (shift == 35) Fail(what, "text length longer than five bytes");
    if (atEnd()) Fail(what, "the data ends early");
    uint8_t b = data_[pos_++];
    // The fifth byte supplies bits 28 to 31, so only its low four bits fit; this also rejects a
    // continuation bit.
    if (shift == 28 && (b & 0xF0) != 0) Fail(what, "text length out of range");
    // The bytes 0xAC 0x02 give 44 + (2 << 7) = 300.
    length |= uint32_t(b & 0x7F) << shift;
    if ((b & 0x80) == 0) break;
  }
  if (length > 0x7FFFFFFFu) Fail(what, "negative text length");
  if (length > remaining()) Fail(what, "text longer than the data");
  std::string_view text(reinterpret_cast<const char*>(data_ + pos_), length);
  pos_ += length;
  return text;
}

}  // namespace tessera
