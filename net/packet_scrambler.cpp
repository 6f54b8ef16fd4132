#include "net/packet_scrambler.h"

#include <cstddef>
#include <numeric>

namespace tessera {
namespace {

// The XOR pattern of one step value repeats every lcm(step, 8) bytes; the
// table stretches it to lcm(step, 16) so each block is a whole number of
// 16-byte vectors.
constexpr std::size_t kMaxBlock = 144;  // lcm(9, 16)

struct PatternCache {
  std::uint64_t key;
  bool built[11];
  std::uint8_t block[11];  // block length per step
  alignas(16) std::uint8_t pattern[11][kMaxBlock];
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
    cache.block[step] = static_cast<std::uint8_t>(block);
    cache.built[step] = true;
  }
  blockLength = cache.block[step];
  return cache.pattern[step];
}

void XorBlock(std::uint8_t* __restrict data, const std::uint8_t* __restrict pattern, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) data[j] ^= pattern[j];
}

}  // namespace

void ScramblePayload(std::span<std::uint8_t> payload, std::uint64_t key, std::uint8_t maskByte) {
  const std::size_t n = payload.size();
  const std::size_t step = n % 10 + 1;
  if (step == 1) return;  // also covers n == 0
  const std::size_t mark = (n & 1) ? n % 20 : n / 7;

  std::size_t block = 0;
  const std::uint8_t* pattern = Pattern(key, step, block);
  std::uint8_t* data = payload.data();
  std::size_t c = 0;
  for (; c + block <= n; c += block) XorBlock(data + c, pattern, block);
  XorBlock(data + c, pattern, n - c);
  // The pattern put the key byte at the mark; swap it for the mask byte.
  if (mark < n && mark % step != 0) data[mark] ^= static_cast<std::uint8_t>(KeyByte(key, mark) ^ maskByte);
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
