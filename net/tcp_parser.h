#pragma once
// Frames of the server connection: a 2-byte big-endian payload length, then
// the payload (1..65535 bytes), scrambled with the packet key when
// scrambling is on (the header never is).
//
// One TcpParser per connection frames outgoing payloads (Pack) and cuts the
// received stream into payloads (Receive, Unpack). The key state is
// process-wide and shared by every connection: on from process start with
// the built-in key of settings/net.json.
//
// Threads: Pack and the static functions may be called from any thread. One
// parser's stream (Receive, Unpack, Release) is used by one thread at a
// time: the connection's receive completion. The key state is atomic, but a
// key change is not synchronised with frames in flight: each frame uses
// the key in force when it is packed or cut.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "net/tcp_cache_buffer.h"

namespace tessera {

class TcpParser {
 public:
  static constexpr int STREAM_CAPACITY = 65536;
  static constexpr int MAX_PAYLOAD = 65535;

  TcpParser();

  // --- the process-wide scrambler state ---
  // Sets the key from hexadecimal text (an optional "0x" and up to 16
  // significant digits) and turns scrambling on; the empty text turns it
  // off and keeps the key. Text that is not such a number throws
  // std::invalid_argument with scrambling on and the previous key kept.
  static void SetXorKey(std::string_view key);
  // Rebuilds keyMap from XOR_KEY when scrambling is on.
  static void InitKeyMap();
  static std::uint64_t XOR_KEY();
  static bool isEncrypt();
  // keyMap[i] is byte i of the key counted from the least significant end.
  static std::array<std::uint8_t, 8> keyMap();
  // The fixed mask byte of the scrambler. The client keeps the built-in
  // one; a peer that reads settings/net.json at run time sets its own.
  static std::uint8_t MASK_BYTE();
  static void SetMaskByte(std::uint8_t mask);
  // Back to the built-in key and mask with scrambling on.
  static void ResetCipher();

  // --- framing ---
  // Builds one frame of `payload` in a pooled buffer `data` (possibly
  // longer than the frame) and returns the frame length, payload + 2. An
  // empty payload or one above 65535 bytes makes no frame: 0 and `data`
  // empty.
  static int Pack(std::span<const std::uint8_t> payload, TcpBytes& data);

  // Appends received bytes to the stream, compacting it first when its free
  // tail is too short and growing it (at least doubling) when that is still
  // not enough. Returns false once the parser is released.
  bool Receive(std::span<const std::uint8_t> bytes);

  // Cuts the next complete frame: its payload (unscrambled) in a pooled
  // buffer `data` and its length; 0 and `data` empty while no complete
  // frame is buffered. A header announcing 0 bytes carries no frame and is
  // skipped, so the frames after it still arrive.
  int Unpack(TcpBytes& data);

  // Receive followed by Unpack until it returns 0, in one pass that copies
  // each complete frame's payload once, straight from `bytes` into its
  // pooled buffer, and keeps only a trailing incomplete frame in the
  // stream. Calls onFrame(TcpBytes&& payload, int length) per frame, in
  // order. Returns false once the parser is released.
  template <class OnFrame>
  bool ReceiveFrames(std::span<const std::uint8_t> bytes, OnFrame&& onFrame);

  static int ReadLength(std::span<const std::uint8_t> data, int index);
  static void WriteLength(std::span<std::uint8_t> data, int index, int length);
  // Scrambles data[index .. length-1] in place with the current key state
  // (the transform is its own inverse); nothing when scrambling is off or
  // the range does not lie inside `data`. Encrypt and Decrypt are the same.
  static void XorData(std::span<std::uint8_t> data, int index, int length);
  static void Encrypt(std::span<std::uint8_t> data, int index, int length) { XorData(data, index, length); }
  static void Decrypt(std::span<std::uint8_t> data, int index, int length) { XorData(data, index, length); }

  // Drops the stream; buffered bytes of an incomplete frame are lost.
  void Release();
  bool released() const { return _released; }

  // Received bytes not yet cut into frames.
  std::size_t BufferedBytes() const { return _length - _readPos; }
  std::size_t StreamCapacity() const { return _stream.size(); }

 private:
  // With the header and part of one frame buffered: completes the frame
  // from `bytes` (advancing them) into `data` and returns its length; 0
  // while `bytes` do not complete it.
  int CompleteBuffered(std::span<const std::uint8_t>& bytes, TcpBytes& data);
  // Cuts one frame straight from `bytes` (which the stream has none of);
  // 0 when they hold no complete frame. `used` = bytes consumed, zero
  // headers included.
  int CutDirect(std::span<const std::uint8_t> bytes, TcpBytes& data, std::size_t& used) const;

  TcpBytes _stream;
  std::size_t _length = 0;   // bytes of the stream in use
  std::size_t _readPos = 0;  // bytes before it are consumed
  bool _released = false;
};

template <class OnFrame>
bool TcpParser::ReceiveFrames(std::span<const std::uint8_t> bytes, OnFrame&& onFrame) {
  if (_released) return false;
  TcpBytes data;
  // First the frame the stream holds the start of: it is put together in
  // its payload buffer from the buffered part and the new bytes.
  for (;;) {
    while (int n = Unpack(data)) onFrame(std::move(data), n);
    if (BufferedBytes() == 0 || bytes.empty()) break;
    if (BufferedBytes() == 1) {  // the second header byte first; Unpack then skips a zero header
      Receive(bytes.first(1));
      bytes = bytes.subspan(1);
      continue;
    }
    const int n = CompleteBuffered(bytes, data);
    if (n == 0) break;
    onFrame(std::move(data), n);
  }
  std::size_t used = 0;
  while (BufferedBytes() == 0) {
    const int n = CutDirect(bytes, data, used);
    bytes = bytes.subspan(used);
    if (n == 0) break;
    onFrame(std::move(data), n);
  }
  return Receive(bytes);
}

}  // namespace tessera
