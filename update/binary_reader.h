#pragma once
// Little-endian reader over a byte buffer in the form the build tools write:
// fixed-size integers, one-byte booleans and texts as a 7-bit variable-length
// byte count (least significant group first, at most five bytes) followed by
// the UTF-8 bytes. Every read is checked against the bytes that remain; a
// short or malformed buffer throws BinaryFormatError naming what was being
// read and where. The reader never allocates from a length field before
// checking that the bytes are there.
//
// Not thread-safe; the buffer must outlive the reader (and any string_view
// it handed out).

#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessera {

class BinaryFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class BinaryReader {
 public:
  explicit BinaryReader(std::span<const uint8_t> bytes) : data_(bytes.data()), size_(bytes.size()) {}

  size_t position() const { return pos_; }
  size_t remaining() const { return size_ - pos_; }
  bool atEnd() const { return pos_ == size_; }

  int32_t ReadInt32(const char* what) { return Fixed<int32_t>(what); }
  uint32_t ReadUInt32(const char* what) { return Fixed<uint32_t>(what); }
  int64_t ReadInt64(const char* what) { return Fixed<int64_t>(what); }
  // Any non-zero byte reads as true.
  bool ReadBool(const char* what) { return Fixed<uint8_t>(what) != 0; }

  // A count that announces `minBytesEach` or more bytes per item: negative
  // counts and counts the remaining bytes cannot hold are errors.
  size_t ReadCount(const char* what, size_t minBytesEach);

  // The text's bytes, valid as long as the buffer.
  std::string_view ReadStringView(const char* what);
  std::string ReadString(const char* what) { return std::string(ReadStringView(what)); }

  [[noreturn]] void Fail(const char* what, const char* problem) const;

 private:
  template <class T>
  T Fixed(const char* what) {
    if (remaining() < sizeof(T)) Fail(what, "the data ends early");
    T value;
    std::memcpy(&value, data_ + pos_, sizeof(T));  // the format and the host are little-endian
    pos_ += sizeof(T);
    return value;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace tessera
