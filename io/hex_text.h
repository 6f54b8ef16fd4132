#pragma once
// Hexadecimal text of digests.

#include <cstdint>
#include <span>
#include <string>

namespace tessera {

enum class HexCase { Lower, Upper };

std::string ToHex(std::span<const uint8_t> bytes, HexCase letterCase);

}  // namespace tessera
