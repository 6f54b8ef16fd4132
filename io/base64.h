#pragma once
// Standard Base64 (RFC 4648 alphabet with "=" padding), through OpenSSL.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessera {

class Base64Error : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

std::string Base64Encode(std::span<const uint8_t> bytes);
// White space is ignored; anything else outside the alphabet, a wrong length
// or misplaced padding throws Base64Error.
std::vector<uint8_t> Base64Decode(std::string_view text);

}  // namespace tessera
