#include "net/packet_scrambler.h"

#include <cstddef>
#include <cstring>
#include <numeric>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace tessera {
namespace {

// The XOR pattern of one step value repeats every lcm(step, 8) bytes; the
// table stretches it to a multiple of lcm(step, 32) of at least 128 bytes,
// so each block is a whole number of 32-byte vectors and a 128-byte step
// wraps the pattern offset at most once.
constexpr std::size_t kMaxBlock = 288;  // lcm(9, 32)
constexpr std::size_t kWideStep = 128;
// Each table holds its block and then the first 128 bytes again, so a
// 128-byte step may start anywhere inside the block.
constexpr std::size_t kTableSize = kMaxBlock + kWideStep;

struct PatternCache {
  std::uint64_t key;
  bool built[11];
  std::uint16_t block[11];  // block length per step
  alignas(32) std::uint8_t pattern[11][kTableSize];
};

// Zero-initialised: no pattern built, which is right for any key.
thread_local PatternCache tCache{};

std::uint8_t KeyByte(std::uint64_t key, std::size_t c) {
  return static_cast<std::uint8_t>(key >> (8 * (c & 7)));
}

// Fills the table of one step for the cache's key.
[[gnu::noinline]] void BuildPattern(PatternCache& cache, std::size_t step) {
  std::size_t block = std::lcm(step, std::size_t{32});
  while (block < kWideStep) block *= 2;
  std::uint8_t* out = cache.pattern[step];
  std::size_t s = 0;
  for (std::size_t c = 0; c < block; ++c) {
    out[c] = s == 0 ? 0 : KeyByte(cache.key, c);
    if (++s == step) s = 0;
  }
  for (std::size_t c = block; c < kTableSize; ++c) out[c] = out[c - block];
  cache.block[step] = static_cast<std::uint16_t>(block);
  cache.built[step] = true;
}

[[gnu::always_inline]] inline const std::uint8_t* Pattern(std::uint64_t key, std::size_t step,
                                                          std::size_t& blockLength) {
  PatternCache& cache = tCache;
  if (cache.key != key) [[unlikely]] {
    cache.key = key;
    for (bool& b : cache.built) b = false;
  }
  if (!cache.built[step]) [[unlikely]] BuildPattern(cache, step);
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

// to[0..7] = from[0..7] ^ pattern[0..7], as one 64-bit word.
inline void Xor8(std::uint8_t* to, const std::uint8_t* from, const std::uint8_t* pattern) {
  std::uint64_t a, k;
  std::memcpy(&a, from, 8);
  std::memcpy(&k, pattern, 8);
  a ^= k;
  std::memcpy(to, &a, 8);
}

// The end of a run shorter than 16 bytes: whole words, then bytes.
inline void XorTail(std::uint8_t* to, const std::uint8_t* from, std::size_t count, const std::uint8_t* pattern) {
  std::size_t c = 0;
  for (; c + 8 <= count; c += 8) Xor8(to + c, from + c, pattern + c);
  for (; c < count; ++c) to[c] = from[c] ^ pattern[c];
}

// XORs `count` bytes with the pattern from offset p of its block (p < block);
// the offset wraps every block, and the table runs 128 bytes past it.
void XorRun(std::uint8_t* to, const std::uint8_t* from, std::size_t count, const std::uint8_t* pattern,
            std::size_t block, std::size_t p) {
  std::size_t c = 0;
  for (; c + 64 <= count; c += 64) {
    Xor64(to + c, from + c, pattern + p);
    p += 64;
    if (p >= block) p -= block;
  }
  for (; c + 16 <= count; c += 16) {
    Xor16(to + c, from + c, pattern + p);
    p += 16;
    if (p >= block) p -= block;
  }
  XorTail(to + c, from + c, count - c, pattern + p);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TESSERA_SCRAMBLER_AVX2 1
// The same with 32-byte vectors, 128 bytes a step, for processors that have
// them (chosen at run time: the build targets plain x86-64).
__attribute__((target("avx2"))) void XorRunAvx2(std::uint8_t* to, const std::uint8_t* from, std::size_t count,
                                                const std::uint8_t* pattern, std::size_t block, std::size_t p) {
  std::size_t c = 0;
  for (; c + 128 <= count; c += 128) {
    const auto* in = reinterpret_cast<const __m256i*>(from + c);
    const auto* key = reinterpret_cast<const __m256i*>(pattern + p);
    auto* out = reinterpret_cast<__m256i*>(to + c);
    const __m256i a = _mm256_loadu_si256(in), b = _mm256_loadu_si256(in + 1);
    const __m256i d = _mm256_loadu_si256(in + 2), e = _mm256_loadu_si256(in + 3);
    _mm256_storeu_si256(out, _mm256_xor_si256(a, _mm256_loadu_si256(key)));
    _mm256_storeu_si256(out + 1, _mm256_xor_si256(b, _mm256_loadu_si256(key + 1)));
    _mm256_storeu_si256(out + 2, _mm256_xor_si256(d, _mm256_loadu_si256(key + 2)));
    _mm256_storeu_si256(out + 3, _mm256_xor_si256(e, _mm256_loadu_si256(key + 3)));
    p += 128;
    if (p >= block) p -= block;
  }
  for (; c + 32 <= count; c += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + c));
    const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pattern + p));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + c), _mm256_xor_si256(a, k));
    p += 32;
    if (p >= block) p -= block;
  }
  if (c + 16 <= count) {
    Xor16(to + c, from + c, pattern + p);
    c += 16;
    p += 16;
  }
  XorTail(to + c, from + c, count - c, pattern + p);
}

// Read once at start-up. Until then (a scramble from another file's static
// initialiser) it reads false and the 16-byte way is taken, which gives the
// same bytes.
const bool kHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

}  // namespace

void CopyBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) std::memcpy(to + i, from + i, 64);
  if (i < n) std::memcpy(to + i, from + i, n - i);
}

namespace {

[[gnu::always_inline]] inline void ScrambleCopyPartWith(bool wide, std::uint8_t* to, const std::uint8_t* from,
                                                        std::size_t n, std::size_t offset, std::size_t count,
                                                        std::uint64_t key, std::uint8_t maskByte) {
  const std::size_t step = n % 10 + 1;
  if (step == 1) {  // also covers n == 0
    if (to != from) CopyBytes(to, from, count);
    return;
  }
  // The pattern puts a key byte at the mark, which takes the mask byte
  // instead: it is written from the source byte, read before the run may
  // overwrite it (in place), so the run's stores are not read back.
  const std::size_t mark = (n & 1) ? n % 20 : n / 7;
  const bool masked = mark >= offset && mark < offset + count && mark < n &&
                      static_cast<unsigned>(mark) % static_cast<unsigned>(step) != 0;
  const std::uint8_t markByte = masked ? static_cast<std::uint8_t>(from[mark - offset] ^ maskByte) : 0;
  std::size_t block = 0;
  const std::uint8_t* pattern = Pattern(key, step, block);
  const std::size_t p = offset < block ? offset : offset % block;
#if defined(TESSERA_SCRAMBLER_AVX2)
  if (wide && count >= 32 && kHasAvx2) {
    XorRunAvx2(to, from, count, pattern, block, p);
  } else {
    XorRun(to, from, count, pattern, block, p);
  }
#else
  (void)wide;
  XorRun(to, from, count, pattern, block, p);
#endif
  if (masked) to[mark - offset] = markByte;
}

}  // namespace

void ScrambleCopyPart(std::uint8_t* to, const std::uint8_t* from, std::size_t n, std::size_t offset, std::size_t count,
                      std::uint64_t key, std::uint8_t maskByte) {
  ScrambleCopyPartWith(true, to, from, n, offset, count, key, maskByte);
}

void ScrambleCopyPartNarrow(std::uint8_t* to, const std::uint8_t* from, std::size_t n, std::size_t offset,
                            std::size_t count, std::uint64_t key, std::uint8_t maskByte) {
  ScrambleCopyPartWith(false, to, from, n, offset, count, key, maskByte);
}

void ScrambleCopy(std::uint8_t* to, const std::uint8_t* from, std::size_t n, std::uint64_t key, std::uint8_t maskByte) {
  ScrambleCopyPartWith(true, to, from, n, 0, n, key, maskByte);
}

void ScramblePayload(std::span<std::uint8_t> payload, std::uint64_t key, std::uint8_t maskByte) {
  ScrambleCopyPartWith(true, payload.data(), payload.data(), payload.size(), 0, payload.size(), key, maskByte);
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
