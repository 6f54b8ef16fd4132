/*
 * Frames outgoing payloads and cuts the received byte stream back into payloads, scrambling or
 * unscrambling as part of the copy. Received bytes collect in one buffer, where those between
 * _readPos and _length are still to be cut; Receive appends at the end and Unpack consumes from
 * the front. CompleteBuffered and CutDirect are the shortcuts ReceiveFrames uses to avoid passing
 * whole frames through that buffer. The key, mask and on/off switch live in one process-wide state
 * of atomics that each copy reads afresh.
 */
#include "net/tcp_parser.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "net/net_settings.h"
#include "net/packet_scrambler.h"

namespace tessera {
namespace {

// The copies read keyMap, not key: a new key takes effect only once InitKeyMap has stored it
// there. The fields are atomic one by one, not as a group, so a copy running during ResetCipher
// can combine the new key with the old mask.
struct CipherState {
  CipherState() {
    NetSettings settings = BuiltInNetSettings();
    key.store(settings.packetKey);
    keyMap.store(settings.packetKey);
    mask.store(settings.packetMaskByte);
  }
  std::atomic<std::uint64_t> key{0};
  std::atomic<std::uint64_t> keyMap{0};  // byte i = keyMap[i]
  std::atomic<bool> encrypt{true};
  std::atomic<std::uint8_t> mask{0};
};

[[gnu::always_inline]] inline CipherState& Cipher() {
  // Built on first use, which the language makes thread-safe, so the built-in settings are in
  // place before any caller reads a field.
  static CipherState state;
  return state;
}

// Copies an n-byte payload, scrambling it on the way when scrambling is on.
[[gnu::always_inline]] inline void CopyPayload(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  CipherState& cipher = Cipher();
  if (cipher.encrypt.load(std::memory_order_relaxed)) {
    ScrambleCopy(to, from, n, cipher.keyMap.load(std::memory_order_relaxed), cipher.mask.load(std::memory_order_relaxed));
  } else {
    CopyBytes(to, from, n);
  }
}

// The same for bytes offset .. offset+count-1 of an n-byte payload.
void CopyPayloadPart(std::uint8_t* to, const std::uint8_t* from, std::size_t n, std::size_t offset, std::size_t count) {
  CipherState& cipher = Cipher();
  if (cipher.encrypt.load(std::memory_order_relaxed)) {
    ScrambleCopyPart(to, from, n, offset, count, cipher.keyMap.load(std::memory_order_relaxed),
                     cipher.mask.load(std::memory_order_relaxed));
  } else {
    CopyBytes(to, from, count);
  }
}

}  // namespace

TcpParser::TcpParser() : _stream(STREAM_CAPACITY) {}

void TcpParser::SetXorKey(std::string_view key) {
  CipherState& cipher = Cipher();
  if (key.empty()) {
    cipher.encrypt.store(false);
    return;
  }
  cipher.encrypt.store(true);
  std::string_view digits = key;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  // Prefix and padding are gone by now: "0x00AB" arrives as "AB", and "0x000" as "0" because the
  // last digit is kept.
  auto value = ParseHex64(digits);
  // The text is a secret (or close to one): it is never part of the message.
  if (!value) throw std::invalid_argument("SetXorKey: the key is not a hexadecimal number of at most 64 bits");
  cipher.key.store(*value);
  InitKeyMap();
}

void TcpParser::InitKeyMap() {
  CipherState& cipher = Cipher();
  if (cipher.encrypt.load()) cipher.keyMap.store(cipher.key.load());
}

std::uint64_t TcpParser::XOR_KEY() { return Cipher().key.load(); }
bool TcpParser::isEncrypt() { return Cipher().encrypt.load(); }

std::array<std::uint8_t, 8> TcpParser::keyMap() {
  std::uint64_t word = Cipher().keyMap.load();
  std::array<std::uint8_t, 8> bytes{};
  // A word of 0x0102 gives bytes[0] = 0x02 and bytes[1] = 0x01, whatever the byte order of the
  // machine.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
  return bytes;
}

std::uint8_t TcpParser::MASK_BYTE() { return Cipher().mask.load(); }
void TcpParser::SetMaskByte(std::uint8_t mask) { Cipher().mask.store(mask); }

void TcpParser::ResetCipher() {
  CipherState& cipher = Cipher();
  NetSettings settings = BuiltInNetSettings();
  cipher.key.store(settings.packetKey);
  cipher.keyMap.store(settings.packetKey);
  cipher.mask.store(settings.packetMaskByte);
  cipher.encrypt.store(true);
}

int TcpParser::ReadLength(std::span<const std::uint8_t> data, int index) {
  // Widening index before the addition keeps a huge value from overflowing int. The 0 returned
  // here looks the same as a header that announces 0 bytes.
  if (index < 0 || static_cast<std::size_t>(index) + 2 > data.size()) return 0;
  return (data[index] << 8) | data[index + 1];
}

void TcpParser::WriteLength(std::span<std::uint8_t> data, int index, int length) {
  if (index < 0 || static_cast<std::size_t>(index) + 2 > data.size()) return;
  data[index] = static_cast<std::uint8_t>((length >> 8) & 0xFF);
  data[index + 1] = static_cast<std::uint8_t>(length & 0xFF);
}

void TcpParser::XorData(std::span<std::uint8_t> data, int index, int length) {
  if (index < 0 || length < index || static_cast<std::size_t>(length) > data.size()) return;
  CipherState& cipher = Cipher();
  if (!cipher.encrypt.load(std::memory_order_relaxed)) return;
  ScramblePayload(data.subspan(index, length - index), cipher.keyMap.load(std::memory_order_relaxed),
                  cipher.mask.load(std::memory_order_relaxed));
}

int TcpParser::Pack(std::span<const std::uint8_t> payload, TcpBytes& data) {
  data = {};
  // The limit is what two header bytes can hold; 65536 would be written as 0 and the receiver
  // would skip the header.
  if (payload.empty() || payload.size() > static_cast<std::size_t>(MAX_PAYLOAD)) return 0;
  const int len = static_cast<int>(payload.size());
  data = TcpCacheBuffer::Get(len + 2);
  WriteLength(data, 0, len);
  CopyPayload(data.data() + 2, payload.data(), payload.size());
  return len + 2;
}

bool TcpParser::Receive(std::span<const std::uint8_t> bytes) {
  if (_released) return false;
  if (bytes.empty()) return true;
  if (_stream.size() - _length < bytes.size()) {
    // Example: with 65536 bytes of capacity, _length 65000 and _readPos 64000, 1000 new bytes do
    // not fit in the 536 left. Moving the 1000 unconsumed bytes to the front frees 64536, so no
    // growth is needed. The move may overlap itself, hence memmove.
    std::size_t unconsumed = _length - _readPos;
    if (unconsumed > 0 && _readPos > 0) std::memmove(_stream.data(), _stream.data() + _readPos, unconsumed);
    _readPos = 0;
    _length = unconsumed;
    if (_stream.size() - _length < bytes.size()) {
      _stream.resize(std::max(_stream.size() * 2, _length + bytes.size()));
    }
  }
  CopyBytes(_stream.data() + _length, bytes.data(), bytes.size());
  _length += bytes.size();
  return true;
}

int TcpParser::Unpack(TcpBytes& data) {
  data = {};
  if (_released) return 0;
  for (;;) {
    // _readPos never passes _length, so this unsigned subtraction cannot wrap.
    const std::size_t available = _length - _readPos;
    if (available < 2) {
      if (available == 0) _readPos = _length = 0;  // all consumed: start over at the front for free
      return 0;
    }
    const std::uint8_t* at = _stream.data() + _readPos;
    const int n = (at[0] << 8) | at[1];
    if (n == 0) {
      _readPos += 2;
      continue;
    }
    // _readPos stays on the header, so the next call reads the same length again. A header of 5
    // followed by 4 payload bytes gives 6 available against 7 needed, and the frame waits.
    if (available < static_cast<std::size_t>(n) + 2) return 0;
    data = TcpCacheBuffer::Get(n);
    CopyPayload(data.data(), at + 2, static_cast<std::size_t>(n));
    _readPos += static_cast<std::size_t>(n) + 2;
    return n;
  }
}

int TcpParser::CompleteBuffered(std::span<const std::uint8_t>& bytes, TcpBytes& data) {
  const std::uint8_t* at = _stream.data() + _readPos;
  const std::size_t n = static_cast<std::size_t>((at[0] << 8) | at[1]);  // not 0: Unpack skipped those
  // Needs at least two buffered bytes, or the subtraction wraps. ReceiveFrames ensures this by
  // feeding a lone header byte through Receive first.
  const std::size_t have = BufferedBytes() - 2;
  // Nothing is consumed when the frame stays incomplete; the caller then appends all the new bytes
  // to the stream.
  if (n == 0 || have >= n || bytes.size() < n - have) return 0;
  const std::size_t missing = n - have;
  data = TcpCacheBuffer::Get(static_cast<int>(n));
  CopyPayloadPart(data.data(), at + 2, n, 0, have);
  // The offset tells the scrambler where in the payload this part begins, so both parts come out
  // as if copied in one go. With n = 10 and have = 4, the first call covers bytes 0 to 3 and this
  // one bytes 4 to 9.
  CopyPayloadPart(data.data() + have, bytes.data(), n, have, missing);
  // The buffered bytes were all part of this frame, since have was below n, so the stream is now
  // empty.
  _readPos = _length = 0;
  bytes = bytes.subspan(missing);
  return static_cast<int>(n);
}

int TcpParser::CutDirect(std::span<const std::uint8_t> bytes, TcpBytes& data, std::size_t& used) const {
  used = 0;
  for (;;) {
    if (bytes.size() - used < 2) return 0;
    const std::uint8_t* at = bytes.data() + used;
    const int n = (at[0] << 8) | at[1];
    if (n == 0) {
      used += 2;
      continue;
    }
    // used may already be above 0 here because of skipped zero headers. For 00 00 00 05 and two
    // payload bytes it is 2, and the caller keeps only the last four bytes for the stream.
    if (bytes.size() - used < static_cast<std::size_t>(n) + 2) return 0;
    data = TcpCacheBuffer::Get(n);
    CopyPayload(data.data(), at + 2, static_cast<std::size_t>(n));
    used += static_cast<std::size_t>(n) + 2;
    return n;
  }
}

void TcpParser::Release() {
  // Nothing sets this back, so a released parser refuses input for good; a new stream needs a new
  // parser.
  _released = true;
  _stream = TcpBytes();
  _length = _readPos = 0;
}

}  // namespace tessera
