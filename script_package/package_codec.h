#pragma once
// Little-endian integers and 7-bit-length-prefixed strings of the package
// format. The reader checks every length against what is left and reports
// the first problem as text instead of reading past the end.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessera::package_codec {

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> data) : data_(data) {}

  bool Int32(int32_t& out);
  bool String(std::string& out);
  bool Bytes(size_t count, std::vector<uint8_t>& out);
  size_t remaining() const { return data_.size() - pos_; }
  const std::string& error() const { return error_; }

 private:
  bool Fail(std::string message);
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  std::string error_;
};

void PutInt32(std::vector<uint8_t>& out, int32_t value);
void PutString(std::vector<uint8_t>& out, std::string_view text);

}  // namespace tessera::package_codec
