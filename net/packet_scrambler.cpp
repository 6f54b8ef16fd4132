#include "net/packet_scrambler.h"

#include <cstddef>
#include <cstring>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace tessera {
namespace {

// The XOR pattern of one step value repeats every lcm(step, 8) bytes; the
// table stretches it to lcm(step, 16) so each block is a whole number of
// 16-byte vectors.
constexpr std::size_t kMaxBlock = 144;  // lcm(9, 16)
// Each table holds its block and then the first 64 bytes again, so a
// 64-byte step may start anywhere inside the block.
constexpr std::size_t kTableSize = kMaxBlock + 64;

struct PatternCache {
  std::uint64_t key;
  bool built[11];
  std::uint8_t block[11];  // block length per step
  alignas(16) std::uint8_t pattern[11][kTableSize];
};

// Zero-initialised: no pattern built, which is right for any key.
thread_local PatternCache tCache{};

std::uint8_t KeyByte(std::uint64_t key, std::size_t c) {
  return static_cast<std::uint8_t>(key >> (8 * (c & 7)));
}

const std::uint8_t* Pattern(std::uint64_t key, std::size_t step, std::size_t& blockLength) {
  PatternCache& cache = tCache;
  if (cache.key != key) {
    cache.key = key;
    for (bool& b : cache.built) b = false;
  }
  if (!cache.built[step]) {
    std::size_t block = std::lcm(step, std::size_t{16});
    std::uint8_t* out = cache.pattern[step];
    std::size_t s = 0;
    for (std::size_t c = 0; c < block; ++c) {
      out[c] = s == 0 ? 0 : KeyByte(key, c);
      if (++s == step) s = 0;
    }
    for (std::size_t c = block; c < kTableSize; ++c) out[c] = out[c - block];
    cache.block[step] = static_cast<std::uint8_t>(block);
    cache.built[step] = true;
  }
  blockLength = cache.block[step];
  return cache.pattern[step];
}

// to[0..15] = from[0..15] ^ pattern[0..15].
inline void Xor16(std::uint8_t* to, const std::uint8_t* from, const std::uint8_t* pattern) {
#if defined(__SSE2__)
  const __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), x);
#elif defined(__ARM_NEON)
  vst1q_u8(to, veorq_u8(vld1q_u8(from), vld1q_u8(pattern)));
#else
  std::uint64_t a, b, pa, pb;
  std::memcpy(&a, from, 8);
  std::memcpy(&b, from + 8, 8);
  std::memcpy(&pa, pattern, 8);
  std::memcpy(&pb, pattern + 8, 8);
  a ^= pa;
  b ^= pb;
  std::memcpy(to, &a, 8);
  std::memcpy(to + 8, &b, 8);
#endif
}

// The same for 64 bytes, all loads first.
inline void Xor64(std::uint8_t* to, const std::uint8_t* from, const std::uint8_t* pattern) {
#if defined(__SSE2__)
  const auto* in = reinterpret_cast<const __m128i*>(from);
  const auto* key = reinterpret_cast<const __m128i*>(pattern);
  auto* out = reinterpret_cast<__m128i*>(to);
  const __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1);
  const __m128i c = _mm_loadu_si128(in + 2), d = _mm_loadu_si128(in + 3);
  _mm_storeu_si128(out, _mm_xor_si128(a, _mm_loadu_si128(key)));
  _mm_storeu_si128(out + 1, _mm_xor_si128(b, _mm_loadu_si128(key + 1)));
  _mm_storeu_si128(out + 2, _mm_xor_si128(c, _mm_loadu_si128(key + 2)));
  _mm_storeu_si128(out + 3, _mm_xor_si128(d, _mm_loadu_si128(key + 3)));
#else
  for (int i = 0; i < 64; i += 16) Xor16(to + i, from + i, pattern + i);
#endif
}

}  // namespace

void CopyBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) std::memcpy(to + i, from + i, 64);
  if (i < n) std::memcpy(to + i, from + i, n - i);
}

void ScrambleCopyPart(std::uint8_t* to, const std::uint8_t* from, std::size_t n, std::size_t offset, std::size_t count,
                      std::uint64_t key, std::uint8_t maskByte) {
  const std::size_t step = n % 10 + 1;
  if (step == 1) {  // also covers n == 0
    if (to != from) CopyBytes(to, from, count);
    return;
  }
  const std::size_t mark = (n & 1) ? n % 20 : n / 7;
  std::size_t block = 0;
  const std::uint8_t* pattern = Pattern(key, step, block);
  // 64 bytes a step, then 16, then single bytes; the pattern offset wraps
  // every block (the table runs 64 bytes past it).
  std::size_t c = 0, p = offset % block;
  for (; c + 64 <= count; c += 64) {
    Xor64(to + c, from + c, pattern + p);
    p += 64;
    while (p >= block) p -= block;
  }
  for (; c + 16 <= count; c += 16) {
    Xor16(to + c, from + c, pattern + p);
    p += 16;
    if (p >= block) p -= block;
  }
  for (; c < count; ++c, ++p) to[c] = from[c] ^ pattern[p];
  // The pattern put the key byte at the mark; swap it for the mask byte.
  if (mark >= offset && mark < offset + count && mark < n && mark % step != 0) {
    to[mark - offset] ^= static_cast<std::uint8_t>(KeyByte(key, mark) ^ maskByte);
  }
}

void ScrambleCopy(std::uint8_t* to, const std::uint8_t* from, std::size_t n, std::uint64_t key, std::uint8_t maskByte) {
  ScrambleCopyPart(to, from, n, 0, n, key, maskByte);
}

void ScramblePayload(std::span<std::uint8_t> payload, std::uint64_t key, std::uint8_t maskByte) {
  ScrambleCopy(payload.data(), payload.data(), payload.size(), key, maskByte);
}

void ScramblePayloadReference(std::span<std::uint8_t> payload, std::uint64_t key, std::uint8_t maskByte) {
  const std::size_t n = payload.size();
  const std::size_t step = n % 10 + 1;
  const std::size_t mark = (n % 2 == 1) ? n % 20 : n / 7;
  for (std::size_t c = 0; c < n; ++c) {
    if (c % step == 0) continue;
    payload[c] ^= c == mark ? maskByte : KeyByte(key, c);
  }
}

}  // namespace tessera
