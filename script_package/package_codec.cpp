/*
 * Reads and writes the primitive fields of the package format. Reader moves one position forward
 * through a borrowed span, and each read returns false with a message when the data runs out; the
 * Put functions append the matching bytes to a vector.
 */
#include "script_package/package_codec.h"

namespace tessera::package_codec {

// Keeps the first message and returns false so that callers can fail in one statement.
bool Reader::Fail(std::string message) {
  if (error_.empty()) error_ = std::move(message) + " at byte " + std::to_string(pos_);
  return false;
}

bool Reader::Int32(int32_t& out) {
  if (remaining() < 4) return Fail("truncated integer");
  // Built in unsigned arithmetic, so a high top byte does not shift into a sign bit: 01 02 00 00
  // gives 513, FF FF FF FF gives -1.
  uint32_t v = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8 | uint32_t(data_[pos_ + 2]) << 16 |
               uint32_t(data_[pos_ + 3]) << 24;
  pos_ += 4;
  out = int32_t(v);
  return true;
}

bool Reader::String(std::string& out) {
  // Length: 7 bits per byte, least significant group first, at most 5 bytes.
  uint64_t length = 0;
  for (int shift = 0;; shift += 7) {
    // Shifts 0 to 28 allow five groups, up to 35 bits, which is why length is 64 bits wide.
    if (shift > 28) return Fail("string length takes more than 5 bytes");
    if (remaining() < 1) return Fail("truncated string length");
    uint8_t b = data_[pos_++];
    // AC 02 gives 44 + (2 << 7) = 300.
    length |= uint64_t(b & 0x7F) << shift;
    if ((b & 0x80) == 0) break;
  }
  if (length > remaining()) return Fail("string of " + std::to_string(length) + " bytes runs past the end");
  out.assign(reinterpret_cast<const char*>(data_.data() + pos_), size_t(length));
  pos_ += size_t(length);
  return true;
}

bool Reader::Bytes(size_t count, std::vector<uint8_t>& out) {
  if (count > remaining()) return Fail("data of " + std::to_string(count) + " bytes runs past the end");
  out.assign(data_.begin() + std::ptrdiff_t(pos_), data_.begin() + std::ptrdiff_t(pos_ + count));
  pos_ += count;
  return true;
}

void PutInt32(std::vector<uint8_t>& out, int32_t value) {
  uint32_t v = uint32_t(value);
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void PutString(std::vector<uint8_t>& out, std::string_view text) {
  uint64_t length = text.size();
  // Runs at least once, so an empty string still writes its single 0 length byte. 300 becomes AC
  // 02.
  do {
    uint8_t b = uint8_t(length & 0x7F);
    length >>= 7;
    out.push_back(length ? uint8_t(b | 0x80) : b);
  } while (length);
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace tessera::package_codec
