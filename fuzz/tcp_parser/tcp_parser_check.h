#pragma once
// The check behind the tcp_parser fuzz target, shared with the unit test
// that replays the kept corpus: feed a byte stream to TcpParser in chunks
// of pseudo-random sizes (down to one byte), through Receive/Unpack and
// through ReceiveFrames, and compare every payload it cuts with a plain
// reference cut of the whole stream.
//
// Input layout: byte 0 = flags (bit 0: scrambling off), bytes 1-4 = seed of
// the chunk sizes, byte 5 = largest chunk / 64 (0: chunks of at most 8
// bytes), then the stream.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/net_settings.h"
#include "net/packet_scrambler.h"
#include "net/tcp_parser.h"

namespace tessera::fuzz {

// nullopt when the parser agrees with the reference, else what differs.
inline std::optional<std::string> CheckTcpParser(std::span<const std::uint8_t> input) {
  if (input.size() < 6) return std::nullopt;
  const bool scramble = (input[0] & 1) == 0;
  const std::uint32_t seed = static_cast<std::uint32_t>(input[1]) | static_cast<std::uint32_t>(input[2]) << 8 |
                       static_cast<std::uint32_t>(input[3]) << 16 | static_cast<std::uint32_t>(input[4]) << 24;
  const std::size_t maxChunk = input[5] == 0 ? 8 : static_cast<std::size_t>(input[5]) * 64;
  const std::span<const std::uint8_t> stream = input.subspan(6);

  TcpParser::ResetCipher();
  if (!scramble) TcpParser::SetXorKey("");
  const NetSettings settings = BuiltInNetSettings();

  // Reference: header, payload, unscramble; a zero header carries nothing.
  std::vector<std::vector<std::uint8_t>> expected;
  std::size_t consumed = 0;
  while (consumed + 2 <= stream.size()) {
    const std::size_t n = static_cast<std::size_t>(stream[consumed] << 8 | stream[consumed + 1]);
    if (consumed + 2 + n > stream.size()) break;
    if (n > 0) {
      std::vector<std::uint8_t> payload(stream.begin() + consumed + 2, stream.begin() + consumed + 2 + n);
      if (scramble) ScramblePayloadReference(payload, settings.packetKey, settings.packetMaskByte);
      expected.push_back(std::move(payload));
    }
    consumed += 2 + n;
  }

  const long outstanding = TcpCacheBuffer::OutstandingCount();
  std::optional<std::string> failure;
  // Both ways in: Receive with Unpack until 0, and ReceiveFrames.
  for (int way = 0; way < 2 && !failure; ++way) {
    TcpParser parser;
    std::uint32_t chunkSeed = seed;
    std::size_t cut = 0;
    auto check = [&](TcpBytes&& data, int n) {
      if (cut >= expected.size()) {
        failure = "a frame the reference does not have";
      } else if (static_cast<std::size_t>(n) != expected[cut].size() || data.size() < static_cast<std::size_t>(n) ||
                 !std::equal(expected[cut].begin(), expected[cut].end(), data.begin())) {
        failure = "frame " + std::to_string(cut) + " differs";
      }
      ++cut;
      TcpCacheBuffer::Recycle(std::move(data));
    };
    for (std::size_t at = 0; at < stream.size() && !failure;) {
      chunkSeed = chunkSeed * 1664525u + 1013904223u;
      const std::size_t chunk = std::min<std::size_t>(1 + (chunkSeed >> 8) % maxChunk, stream.size() - at);
      const auto bytes = stream.subspan(at, chunk);
      at += chunk;
      if (way == 0) {
        if (!parser.Receive(bytes)) failure = "Receive refused bytes";
        TcpBytes data;
        while (!failure) {
          const int n = parser.Unpack(data);
          if (n == 0) break;
          check(std::move(data), n);
        }
      } else if (!parser.ReceiveFrames(bytes, check)) {
        failure = "ReceiveFrames refused bytes";
      }
    }
    const char* name = way == 0 ? "Receive/Unpack: " : "ReceiveFrames: ";
    if (!failure && cut != expected.size()) failure = "missing frames";
    if (!failure && parser.BufferedBytes() != stream.size() - consumed) failure = "buffered bytes differ";
    if (failure) *failure = name + *failure;
  }
  if (!failure && TcpCacheBuffer::OutstandingCount() != outstanding) failure = "a frame buffer was not returned";
  TcpParser::ResetCipher();
  return failure;
}

}  // namespace tessera::fuzz
