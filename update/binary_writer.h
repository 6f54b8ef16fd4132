#pragma once
// Little-endian writer of the build tools' binary form (the counterpart of
// BinaryReader): fixed-size integers, one-byte booleans (0 or 1) and texts as
// a 7-bit variable-length byte count followed by the bytes. Appends to an
// owned buffer.

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace tessera {

class BinaryWriter {
 public:
  void Reserve(size_t bytes) { bytes_.reserve(bytes); }

  void WriteInt32(int32_t v) { Fixed(v); }
  void WriteUInt32(uint32_t v) { Fixed(v); }
  void WriteInt64(int64_t v) { Fixed(v); }
  void WriteBool(bool v) { bytes_.push_back(v ? 1 : 0); }
  // A count written as int32 (the formats cannot hold more).
  void WriteCount(size_t count);
  void WriteString(std::string_view text);

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  template <class T>
  void Fixed(T value) {
    size_t at = bytes_.size();
    bytes_.resize(at + sizeof(T));
    std::memcpy(bytes_.data() + at, &value, sizeof(T));
  }

  std::vector<uint8_t> bytes_;
};

}  // namespace tessera
