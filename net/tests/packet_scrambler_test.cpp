#include "net/packet_scrambler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tessera {
namespace {

constexpr std::uint64_t kKey = 0x8877665544332211ULL;  // key byte i = 0x11 * (i + 1)
constexpr std::uint8_t kMask = 0xA5;

std::uint8_t K(int i) { return static_cast<std::uint8_t>(0x11 * (i + 1)); }

// Scrambling zeros shows, per position, what the byte was XORed with.
std::vector<std::uint8_t> ScrambledZeros(std::size_t n) {
  std::vector<std::uint8_t> bytes(n, 0);
  ScramblePayload(bytes, kKey, kMask);
  return bytes;
}

TEST(PacketScramblerTest, PositionsFollowStepMarkAndKeyBytes) {
  struct Case {
    std::size_t n;
    std::vector<std::uint8_t> expected;
  };
  const Case cases[] = {
      {1, {0}},
      // step 5, mark 2: 0, 5, 10 stay, 2 takes the mask byte.
      {14, {0, K(1), kMask, K(3), K(4), 0, K(6), K(7), K(0), K(1), 0, K(3), K(4), K(5)}},
      // odd n below 20: mark = n lies outside; step 4.
      {13, {0, K(1), K(2), K(3), 0, K(5), K(6), K(7), 0, K(1), K(2), K(3), 0}},
      // multiples of 10 have step 1: unchanged.
      {10, std::vector<std::uint8_t>(10, 0)},
      {20, std::vector<std::uint8_t>(20, 0)},
      // n = 2: step 3, mark 0 (a multiple of step): only byte 1 changes.
      {2, {0, K(1)}},
  };
  for (const Case& c : cases) EXPECT_EQ(ScrambledZeros(c.n), c.expected) << "n=" << c.n;

  // n = 21: step 2, mark 1 lies inside the payload and takes the mask byte.
  auto n21 = ScrambledZeros(21);
  EXPECT_EQ(n21[1], kMask);
  EXPECT_EQ(n21[2], 0);
  EXPECT_EQ(n21[3], K(3));
  // n = 28: step 9, mark 4.
  auto n28 = ScrambledZeros(28);
  EXPECT_EQ(n28[4], kMask);
  EXPECT_EQ(n28[9], 0);
  EXPECT_EQ(n28[10], K(2));
}

TEST(PacketScramblerTest, WideTransformMatchesReferenceAndIsItsOwnInverse) {
  const std::uint64_t keys[] = {kKey, 0, ~0ULL, 0x0123456789ABCDEFULL};
  for (std::uint64_t key : keys) {
    for (std::size_t n = 0; n <= 700; ++n) {
      std::vector<std::uint8_t> original(n);
      for (std::size_t i = 0; i < n; ++i) original[i] = static_cast<std::uint8_t>(i * 31 + 7);
      auto fast = original;
      auto reference = original;
      ScramblePayload(fast, key, kMask);
      ScramblePayloadReference(reference, key, kMask);
      ASSERT_EQ(fast, reference) << "n=" << n << " key=" << key;
      auto narrow = original;
      ScrambleCopyPartNarrow(narrow.data(), original.data(), n, 0, n, key, kMask);
      ASSERT_EQ(narrow, reference) << "narrow n=" << n << " key=" << key;
      ScramblePayload(fast, key, kMask);
      ASSERT_EQ(fast, original) << "n=" << n;
    }
  }
  // The largest payload, on an odd offset of a larger buffer.
  std::vector<std::uint8_t> big(65535 + 1, 0x3C);
  auto reference = big;
  ScramblePayload(std::span(big).subspan(1), kKey, kMask);
  ScramblePayloadReference(std::span(reference).subspan(1), kKey, kMask);
  EXPECT_EQ(big, reference);
}

TEST(PacketScramblerTest, PiecesCopiedSeparatelyMakeTheWholePayload) {
  for (std::size_t n : {2u, 13u, 21u, 80u, 144u, 1001u, 8189u}) {
    std::vector<std::uint8_t> source(n);
    for (std::size_t i = 0; i < n; ++i) source[i] = static_cast<std::uint8_t>(i * 7 + 3);
    auto expected = source;
    ScramblePayloadReference(expected, kKey, kMask);
    for (std::size_t split : {std::size_t{0}, std::size_t{1}, n / 3, n / 2 + 5, n - 1, n}) {
      if (split > n) continue;
      std::vector<std::uint8_t> out(n, 0);
      ScrambleCopyPart(out.data(), source.data(), n, 0, split, kKey, kMask);
      ScrambleCopyPart(out.data() + split, source.data() + split, n, split, n - split, kKey, kMask);
      ASSERT_EQ(out, expected) << "n=" << n << " split=" << split;
    }
  }
}

}  // namespace
}  // namespace tessera
