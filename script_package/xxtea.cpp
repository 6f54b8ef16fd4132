/*
 * Encrypts and decrypts byte strings by packing them into 32-bit words, running the cipher in
 * place and unpacking the result. The length word is appended before encryption, so it is
 * scrambled with the data, and whether it fits after decryption serves as the check for a wrong
 * key or damage.
 */
#include "script_package/xxtea.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace tessera {
namespace {

constexpr uint32_t DELTA = 0x9E3779B9u;

// Packs little-endian: the key "abcde" gives 0x64636261, 0x65, 0, 0.
std::array<uint32_t, 4> KeyWords(std::span<const uint8_t> key) {
  std::array<uint32_t, 4> k{};
  for (size_t i = 0; i < key.size() && i < 16; ++i) k[i / 4] |= uint32_t(key[i]) << (8 * (i % 4));
  return k;
}

inline uint32_t Mx(uint32_t sum, uint32_t y, uint32_t z, uint32_t p, uint32_t e, const uint32_t* k) {
  return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

}  // namespace

void XXTEA::Encrypt(std::span<uint32_t> v, std::span<const uint32_t, 4> key) {
  const size_t n = v.size();
  if (n < 2) return;
  const uint32_t* k = key.data();
  uint32_t* w = v.data();
  // Short blocks get more rounds: 32 for 2 words, 23 for 3, and 6 from 53 words up. The early
  // return above also keeps the divisor from being zero.
  uint32_t rounds = 6 + uint32_t(52 / n);
  uint32_t sum = 0, z = w[n - 1], y;
  while (rounds-- > 0) {
    sum += DELTA;
    uint32_t e = (sum >> 2) & 3;
    size_t p = 0;
    for (; p < n - 1; ++p) {
      y = w[p + 1];
      z = w[p] += Mx(sum, y, z, uint32_t(p), e, k);
    }
    // The loop leaves p at n - 1, which picks the key word for the last word; its right neighbour
    // wraps round to w[0], already updated in this round.
    y = w[0];
    z = w[n - 1] += Mx(sum, y, z, uint32_t(p), e, k);
  }
}

void XXTEA::Decrypt(std::span<uint32_t> v, std::span<const uint32_t, 4> key) {
  const size_t n = v.size();
  if (n < 2) return;
  uint32_t* w = v.data();
  uint32_t rounds = 6 + uint32_t(52 / n);
  uint32_t sum = rounds * DELTA, y = w[0], z;
  // The package load spends its time here: the key is permuted once per
  // round and the terms of z are formed apart from the chain through y.
  while (rounds-- > 0) {
    uint32_t e = (sum >> 2) & 3;
    // kr[i] is key[i ^ e], so kr[p & 3] is the key word Mx would pick.
    const uint32_t kr[4] = {key[e], key[1 ^ e], key[2 ^ e], key[3 ^ e]};
    auto step = [&](size_t p) {
      z = w[p - 1];
      uint32_t kz = kr[p & 3] ^ z, zr = z >> 5, zl = z << 4;
      y = w[p] -= ((zr ^ (y << 2)) + ((y >> 3) ^ zl)) ^ ((sum ^ y) + kz);
    };
    size_t p = n - 1;
    // Steps down until p & 3 is 3 or p is 4, then goes in fours. With 11 words: 10, 9, 8 singly, 7
    // to 4 as a group, 3 to 1 in the last loop. The order must stay descending, since y carries
    // the word just restored.
    for (; p > 4 && (p & 3) != 3; --p) step(p);
    for (; p >= 4; p -= 4) {
      step(p);
      step(p - 1);
      step(p - 2);
      step(p - 3);
    }
    for (; p > 0; --p) step(p);
    // w[n - 1] was restored first in this round, so it again holds the value encryption used for
    // w[0].
    z = w[n - 1];
    y = w[0] -= Mx(sum, y, z, 0, e, key.data());
    sum -= DELTA;
  }
}

std::vector<uint32_t> XXTEA::ToUInt32Array(std::span<const uint8_t> data, bool includeLength) {
  size_t words = data.size() / 4 + (data.size() % 4 != 0);
  std::vector<uint32_t> out(words + (includeLength ? 1 : 0), 0);
  if constexpr (std::endian::native == std::endian::little) {
    std::copy(data.begin(), data.end(), reinterpret_cast<uint8_t*>(out.data()));
  } else {
    for (size_t i = 0; i < data.size(); ++i) out[i / 4] |= uint32_t(data[i]) << (8 * (i % 4));
  }
  if (includeLength) out[words] = uint32_t(data.size());
  return out;
}

std::optional<std::vector<uint8_t>> XXTEA::ToByteArray(std::span<const uint32_t> data, bool includeLength) {
  size_t bytes = data.size() * 4;
  size_t length = bytes;
  if (includeLength) {
    if (data.empty()) return std::nullopt;
    // The data words hold the length rounded up to a whole word.
    uint64_t m = data.back();
    size_t dataBytes = bytes - 4;
    // For 2 data words m must be 5 to 8; m is 64 bits wide, so m + 3 cannot wrap.
    if (m > dataBytes || m + 3 < dataBytes) return std::nullopt;
    length = size_t(m);
  }
  std::vector<uint8_t> out(length);
  if constexpr (std::endian::native == std::endian::little) {
    if (length > 0) std::memcpy(out.data(), data.data(), length);
  } else {
    for (size_t i = 0; i < length; ++i) out[i] = uint8_t(data[i / 4] >> (8 * (i % 4)));
  }
  return out;
}

std::vector<uint8_t> XXTEA::Encrypt(std::span<const uint8_t> data, std::span<const uint8_t> key) {
  if (data.empty()) return {};
  auto v = ToUInt32Array(data, true);
  auto k = KeyWords(key);
  Encrypt(v, k);
  // Without the length word ToByteArray has no failing path, so the result can be dereferenced.
  return *ToByteArray(v, false);
}

std::optional<std::vector<uint8_t>> XXTEA::Decrypt(std::span<const uint8_t> data, std::span<const uint8_t> key) {
  if (data.empty()) return std::vector<uint8_t>{};
  auto v = ToUInt32Array(data, false);
  auto k = KeyWords(key);
  Decrypt(v, k);
  return ToByteArray(v, true);
}

}  // namespace tessera
