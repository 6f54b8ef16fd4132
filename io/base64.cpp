/*
 * Converts between bytes and Base64 text with OpenSSL's one-shot block functions. Decoding checks
 * length, alphabet and padding itself, because EVP_DecodeBlock counts padding as zero bytes of
 * data.
 */
#include "io/base64.h"

#include <openssl/evp.h>

#include <cctype>

namespace tessera {

std::string Base64Encode(std::span<const uint8_t> bytes) {
  // Four characters per started group of three: 4 bytes give 4 * (6 / 3) = 8. The NUL that
  // EVP_EncodeBlock adds lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  if (bytes.empty()) return out;
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), int(bytes.size()));
  out.resize(size_t(n));
  return out;
}

std::vector<uint8_t> Base64Decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) clean.push_back(c);
  }
  if (clean.size() % 4 != 0) throw Base64Error("Base64 text length is not a multiple of 4");
  size_t padding = 0;
  for (size_t i = 0; i < clean.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(clean[i]);
    if (c == '=') {
      // Only the last two positions may hold "=".
      if (i + 2 < clean.size()) throw Base64Error("Base64 padding in the middle of the text");
      ++padding;
    } else if (padding > 0 || !(std::isalnum(c) || c == '+' || c == '/')) {
      throw Base64Error("invalid Base64 character at position " + std::to_string(i));
    }
  }
  std::vector<uint8_t> out(clean.size() / 4 * 3);
  if (clean.empty()) return out;
  int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()), int(clean.size()));
  if (n < 0) throw Base64Error("invalid Base64 text");
  // "TQ==" decodes to 3 bytes; taking off 2 for padding leaves 1.
  out.resize(size_t(n) - padding);
  return out;
}

}  // namespace tessera
