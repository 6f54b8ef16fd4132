/*
 * Converts text between UTF-8 and other encodings through an iconv handle that lives for one call.
 * Encoding to and decoding from UTF-8 skip iconv and copy the bytes unchanged, without checking
 * them. Other names go through ConvertEncoding, which throws EncodingError when the converter
 * cannot be opened or the input is malformed. Decoding by byte-order mark strips the mark, then
 * decodes the rest under the encoding it names.
 */
#include "io/text_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace tessera {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for negative values, so each byte is passed as unsigned char.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

class Converter {
 public:
  Converter(std::string_view from, std::string_view to) {
    handle_ = iconv_open(std::string(to).c_str(), std::string(from).c_str());
    if (handle_ == reinterpret_cast<iconv_t>(-1)) {
      throw EncodingError("unknown text encoding: " + std::string(from) + " -> " + std::string(to));
    }
  }
  // Runs only for an open handle: a constructor that throws gets no destructor call.
  ~Converter() { iconv_close(handle_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  std::vector<uint8_t> Run(std::span<const uint8_t> input, std::string_view from) {
    // A first guess, doubled on E2BIG. 100 ASCII bytes need 400 in UTF-32LE: the buffer starts at
    // 216, and one doubling to 432 is enough.
    std::vector<uint8_t> out(input.size() * 2 + 16);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
    size_t inLeft = input.size();
    size_t used = 0;
    for (;;) {
      // Recomputed from the offset in each round, because resize may move the buffer. in and
      // inLeft keep the position iconv reached, so no input is converted twice.
      char* dst = reinterpret_cast<char*>(out.data()) + used;
      size_t dstLeft = out.size() - used;
      size_t rc = inLeft == 0 ? iconv(handle_, nullptr, nullptr, &dst, &dstLeft)  // flush shift state
                              : iconv(handle_, &in, &inLeft, &dst, &dstLeft);
      used = out.size() - dstLeft;
      if (rc != size_t(-1)) {
        if (inLeft == 0) break;
        continue;
      }
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      // iconv stops at the start of a malformed or cut-off sequence, so the count of consumed
      // bytes is its offset.
      throw EncodingError("text is not valid " + std::string(from) + " at byte " +
                          std::to_string(input.size() - inLeft));
    }
    out.resize(used);
    return out;
  }

 private:
  iconv_t handle_;
};

}  // namespace

bool IsUtf8Name(std::string_view encoding) {
  std::string name = Lower(encoding);
  return name == "utf-8" || name == "utf8";
}

std::vector<uint8_t> ConvertEncoding(std::span<const uint8_t> input, std::string_view from, std::string_view to) {
  Converter converter(from, to);
  return converter.Run(input, from);
}

std::vector<uint8_t> EncodeText(std::string_view utf8, std::string_view encoding) {
  if (IsUtf8Name(encoding)) return {utf8.begin(), utf8.end()};
  return ConvertEncoding(AsBytes(utf8), "UTF-8", encoding);
}

std::string DecodeText(std::span<const uint8_t> bytes, std::string_view encoding) {
  if (IsUtf8Name(encoding)) return std::string(AsText(bytes));
  auto out = ConvertEncoding(bytes, encoding, "UTF-8");
  return std::string(AsText(out));
}

std::string DecodeWithByteOrderMark(std::span<const uint8_t> bytes) {
  auto starts = [&](std::initializer_list<uint8_t> mark) {
    return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
  };
  // UTF-32 LE must be tested before UTF-16 LE: its mark begins with FF FE.
  if (starts({0xFF, 0xFE, 0x00, 0x00})) return DecodeText(bytes.subspan(4), "UTF-32LE");
  if (starts({0x00, 0x00, 0xFE, 0xFF})) return DecodeText(bytes.subspan(4), "UTF-32BE");
  if (starts({0xEF, 0xBB, 0xBF})) return std::string(AsText(bytes.subspan(3)));
  // The LE and BE names make iconv treat a mark as text, so it is cut off first: FF FE 41 00
  // passes on 41 00 and gives "A".
  if (starts({0xFF, 0xFE})) return DecodeText(bytes.subspan(2), "UTF-16LE");
  if (starts({0xFE, 0xFF})) return DecodeText(bytes.subspan(2), "UTF-16BE");
  return std::string(AsText(bytes));
}

}  // namespace tessera
