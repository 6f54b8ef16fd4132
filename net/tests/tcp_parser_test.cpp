/*
 * Checks the framing on its own, without sockets: a two-byte big-endian length followed by the
 * scrambled payload. Frame turns a payload into wire bytes through Pack, Receive appends such
 * bytes to the parser's stream, and CutAll takes out the frames that are complete. Tests choose
 * how the wire bytes are split between Receive calls and compare what comes out. The key is static
 * and shared by all parsers, so the fixture resets it around each test.
 */
#include "net/tcp_parser.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <vector>

#include "net/net_settings.h"
#include "net/packet_scrambler.h"

namespace tessera {
namespace {

// Bytes step by 13 and wrap at 256: Payload(5, 1) is 1, 14, 27, 40, 53. Neighbours always differ,
// so a cut that is off by one byte shows up.
std::vector<std::uint8_t> Payload(std::size_t n, std::uint8_t seed = 1) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 13);
  return bytes;
}

// The wire bytes of one frame, as Pack sends them.
std::vector<std::uint8_t> Frame(const TcpParser& parser, const std::vector<std::uint8_t>& payload) {
  // The pooled buffer can be longer than the frame, so only the first length bytes are copied
  // before it goes back to the pool.
  TcpBytes buffer;
  int length = parser.Pack(payload, buffer);
  EXPECT_EQ(length, static_cast<int>(payload.size()) + 2);
  std::vector<std::uint8_t> wire(buffer.begin(), buffer.begin() + length);
  TcpCacheBuffer::Recycle(std::move(buffer));
  return wire;
}

// Cuts until Unpack returns 0, which means that no complete frame is left; partial bytes stay in
// the stream for the next Receive. The data vector may be longer than the frame, so n bounds the
// copy.
std::vector<std::vector<std::uint8_t>> CutAll(TcpParser& parser) {
  std::vector<std::vector<std::uint8_t>> frames;
  TcpBytes data;
  while (int n = parser.Unpack(data)) {
    frames.emplace_back(data.begin(), data.begin() + n);
    TcpCacheBuffer::Recycle(std::move(data));
  }
  return frames;
}

class TcpParserTest : public ::testing::Test {
 protected:
  void SetUp() override { TcpParser::ResetCipher(); }
  void TearDown() override { TcpParser::ResetCipher(); }
  TcpParser parser;
};

TEST_F(TcpParserTest, PackWritesBigEndianHeaderAndScramblesOnlyThePayload) {
  auto payload = Payload(301);
  auto wire = Frame(parser, payload);
  EXPECT_EQ(wire[0], 1);  // 301 = 0x012D
  EXPECT_EQ(wire[1], 0x2D);
  // The expected bytes come from a separate reference routine with the built-in settings, which is
  // why the cipher must be in its reset state here. The last check makes sure scrambling changed
  // something at all.
  std::vector<std::uint8_t> expected = payload;
  NetSettings settings = BuiltInNetSettings();
  ScramblePayloadReference(expected, settings.packetKey, settings.packetMaskByte);
  EXPECT_EQ(std::vector<std::uint8_t>(wire.begin() + 2, wire.end()), expected);
  EXPECT_NE(expected, payload);
}

TEST_F(TcpParserTest, RoundTripsEveryPayloadSizeClass) {
  // Several sizes sit on either side of a pool class limit, such as 32 and 33 or 8192 and 8193,
  // and 65535 is the largest length the header can hold. One parser takes them all, so a leftover
  // byte would spoil the next size.
  for (std::size_t n : {1u, 9u, 10u, 13u, 14u, 21u, 32u, 33u, 255u, 2047u, 2049u, 4196u, 4197u, 8192u, 8193u, 65535u}) {
    auto payload = Payload(n, static_cast<std::uint8_t>(n));
    ASSERT_TRUE(parser.Receive(Frame(parser, payload)));
    auto frames = CutAll(parser);
    ASSERT_EQ(frames.size(), 1u) << n;
    EXPECT_EQ(frames[0], payload) << n;
  }
  EXPECT_EQ(parser.BufferedBytes(), 0u);
}

TEST_F(TcpParserTest, RefusesEmptyAndOversizedPayloads) {
  // Starts non-empty to show that a refused Pack empties the output, leaving no old bytes that
  // could be sent by mistake.
  TcpBytes buffer{1, 2, 3};
  EXPECT_EQ(parser.Pack({}, buffer), 0);
  EXPECT_TRUE(buffer.empty());
  std::vector<std::uint8_t> tooLong(65536, 7);
  EXPECT_EQ(parser.Pack(tooLong, buffer), 0);
  EXPECT_TRUE(buffer.empty());
}

TEST_F(TcpParserTest, CutsFramesOnlyWhenComplete) {
  auto a = Payload(5, 1), b = Payload(40, 2), c = Payload(300, 3);
  auto wireA = Frame(parser, a), wireB = Frame(parser, b), wireC = Frame(parser, c);

  // Two frames in one read are both cut in the same pass.
  std::vector<std::uint8_t> both = wireA;
  both.insert(both.end(), wireB.begin(), wireB.end());
  parser.Receive(both);
  EXPECT_EQ(CutAll(parser), (std::vector<std::vector<std::uint8_t>>{a, b}));

  // A frame split over three reads is cut after the third; exactly two
  // buffered bytes cut nothing.
  parser.Receive(std::span(wireC).first(2));
  EXPECT_TRUE(CutAll(parser).empty());
  // Now 2 + 100 = 102 of 302 bytes are buffered. The count below includes the header, so a header
  // must not be consumed before its payload is complete.
  parser.Receive(std::span(wireC).subspan(2, 100));
  EXPECT_TRUE(CutAll(parser).empty());
  EXPECT_EQ(parser.BufferedBytes(), 102u);
  parser.Receive(std::span(wireC).subspan(102));
  EXPECT_EQ(CutAll(parser), (std::vector<std::vector<std::uint8_t>>{c}));
}

TEST_F(TcpParserTest, ZeroLengthHeaderIsSkippedAndDoesNotStallTheStream) {
  auto a = Payload(7, 1), b = Payload(12, 2);
  std::vector<std::uint8_t> wire = Frame(parser, a);
  // Two empty headers sit between the frames and one at the end. If Unpack returned 0 for them,
  // CutAll would stop before b; the final count of 0 shows that the trailing one is consumed as
  // well.
  wire.insert(wire.end(), {0, 0, 0, 0});
  auto wireB = Frame(parser, b);
  wire.insert(wire.end(), wireB.begin(), wireB.end());
  wire.insert(wire.end(), {0, 0});
  parser.Receive(wire);
  EXPECT_EQ(CutAll(parser), (std::vector<std::vector<std::uint8_t>>{a, b}));
  EXPECT_EQ(parser.BufferedBytes(), 0u);
}

TEST_F(TcpParserTest, StreamCompactsInPlaceAndGrowsOnlyForAFrameLargerThanIt) {
  // Many 4 KiB reads with a partial frame always pending: the stream stays
  // at its initial 64 KiB because the consumed prefix is compacted away.
  auto payload = Payload(1000);
  auto wire = Frame(parser, payload);
  std::vector<std::uint8_t> stream;
  for (int i = 0; i < 300; ++i) stream.insert(stream.end(), wire.begin(), wire.end());
  std::size_t cut = 0;
  // A frame is 1002 bytes, so the first read of 4096 holds four of them and leaves 88 bytes
  // pending. In total 300600 bytes pass through, several times the capacity checked below.
  for (std::size_t at = 0; at < stream.size(); at += 4096) {
    parser.Receive(std::span(stream).subspan(at, std::min<std::size_t>(4096, stream.size() - at)));
    for (auto& frame : CutAll(parser)) {
      ASSERT_EQ(frame, payload);
      ++cut;
    }
  }
  EXPECT_EQ(cut, 300u);
  EXPECT_EQ(parser.StreamCapacity(), static_cast<std::size_t>(TcpParser::STREAM_CAPACITY));

  // A 65535-byte payload after a consumed prefix is a 65537-byte frame: more
  // than the whole stream, so it grows.
  auto big = Payload(65535, 9);
  auto bigWire = Frame(parser, big);
  // Three bytes are the header and one payload byte, so the stream already holds a partial frame
  // when it has to grow; those bytes must survive the move.
  parser.Receive(std::span(bigWire).first(3));
  parser.Receive(std::span(bigWire).subspan(3));
  EXPECT_EQ(CutAll(parser), (std::vector<std::vector<std::uint8_t>>{big}));
  EXPECT_GE(parser.StreamCapacity(), 65537u);
}

TEST_F(TcpParserTest, KeyChangesApplyToEveryParserAndBadKeysKeepThePreviousKey) {
  auto payload = Payload(13);
  TcpParser::SetXorKey("0x0102030405060708");
  EXPECT_EQ(TcpParser::XOR_KEY(), 0x0102030405060708ULL);
  EXPECT_EQ(TcpParser::keyMap(), (std::array<std::uint8_t, 8>{8, 7, 6, 5, 4, 3, 2, 1}));
  auto wire = Frame(parser, payload);
  // keyMap holds the key with its lowest byte first, and payload byte 1 uses entry 1, which is 7.
  // With payload[1] = 14 the wire carries 14 ^ 7 = 9. The parser existed before SetXorKey, so the
  // new key reaches it too.
  EXPECT_EQ(wire[3], payload[1] ^ 7);

  // An empty key switches scrambling off: frames carry the plain payload.
  TcpParser::SetXorKey("");
  EXPECT_FALSE(TcpParser::isEncrypt());
  EXPECT_EQ(TcpParser::XOR_KEY(), 0x0102030405060708ULL);
  wire = Frame(parser, payload);
  EXPECT_EQ(std::vector<std::uint8_t>(wire.begin() + 2, wire.end()), payload);

  // Refused are non-hex letters, 17 digits (more than 64 bits), a sign, a prefix without digits
  // and a leading space. After each refusal scrambling is on with the last valid key.
  for (const char* bad : {"xyz", "12345678123456789", "-1", "0x", " 12"}) {
    EXPECT_THROW(TcpParser::SetXorKey(bad), std::invalid_argument) << bad;
    EXPECT_TRUE(TcpParser::isEncrypt());
    EXPECT_EQ(TcpParser::XOR_KEY(), 0x0102030405060708ULL);
  }
  TcpParser::SetXorKey("00000000000000000000ff");  // leading zeros are not digits of the value
  EXPECT_EQ(TcpParser::XOR_KEY(), 0xFFULL);
}

TEST_F(TcpParserTest, ReleasedParserTakesNoMoreBytes) {
  // A complete frame is waiting when Release is called; Unpack returning 0 below shows that it is
  // discarded and not handed out late.
  parser.Receive(Frame(parser, Payload(3)));
  parser.Release();
  EXPECT_FALSE(parser.Receive(Payload(4)));
  TcpBytes data;
  EXPECT_EQ(parser.Unpack(data), 0);
  EXPECT_TRUE(data.empty());
}

TEST_F(TcpParserTest, HeaderHelpersAndXorDataIgnoreRangesOutsideTheArray) {
  std::vector<std::uint8_t> bytes(4, 0);
  TcpParser::WriteLength(bytes, 1, 0xABCD);
  EXPECT_EQ(TcpParser::ReadLength(bytes, 1), 0xABCD);
  EXPECT_EQ(TcpParser::ReadLength(bytes, 3), 0);
  TcpParser::WriteLength(bytes, 3, 1);
  auto before = bytes;
  // Each range leaves the 4-byte array: 0 + 5 and 3 + 2 both end at 5, and -1 starts before it.
  // Such a call changes nothing; it is not clipped to the part that fits.
  TcpParser::XorData(bytes, 0, 5);
  TcpParser::XorData(bytes, 3, 2);
  TcpParser::XorData(bytes, -1, 2);
  EXPECT_EQ(bytes, before);
}

}  // namespace
}  // namespace tessera
