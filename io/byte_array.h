#pragma once
// A mutable byte holder passed between the file, HTTP and upload services,
// and to scripts. Not thread-safe; one owner at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessera {
namespace engine {
class WebRequest;
}

class ByteArray {
 public:
  ByteArray() = default;
  explicit ByteArray(std::vector<uint8_t> bytes) : _bytes(std::move(bytes)) {}

  static std::shared_ptr<ByteArray> CreateFromUtf8(std::string_view str);
  // Throws Base64Error for text that is not standard Base64.
  static std::shared_ptr<ByteArray> CreateFromBase64(std::string_view str);
  // The downloaded body of a finished request; null when the request is
  // missing, not finished, or failed (a non-empty error text).
  static std::shared_ptr<ByteArray> CreateFromWWW(const engine::WebRequest* request);

  std::vector<uint8_t>& bytes() { return _bytes; }
  const std::vector<uint8_t>& bytes() const { return _bytes; }
  size_t Length() const { return _bytes.size(); }

  // Inflates the content (a zlib stream) unless that was done already since
  // the last Compress: calling it twice inflates once. Damaged data throws
  // CompressionError and leaves the content and the flag unchanged.
  void UnCompress();
  // Always replaces the content by its zlib stream (level 9) and clears the
  // inflated flag.
  void Compress();
  bool IsUnCompressed() const { return _unCompressFlag; }

  std::string ToBase64String() const;
  std::string ToUTF8String() const;
  // The platform's default text encoding is UTF-8 here.
  std::string ToEncodingString() const { return ToUTF8String(); }

 private:
  std::vector<uint8_t> _bytes;
  bool _unCompressFlag = false;
};

}  // namespace tessera
