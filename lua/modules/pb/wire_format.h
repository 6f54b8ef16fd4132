// Protocol-buffer wire format primitives: a bounds-checked reader over a byte
// range and an appending writer. Header-only so the codecs inline them.
//
// WireReader never reads past its end: every read reports failure instead, and
// a length prefix is only accepted when that many bytes remain.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tessera::lua::pb {

// Wire types: the low three bits of a field's tag.
inline constexpr std::uint32_t WIRE_VARINT = 0;
inline constexpr std::uint32_t WIRE_FIXED64 = 1;
inline constexpr std::uint32_t WIRE_LENGTH_DELIMITED = 2;
inline constexpr std::uint32_t WIRE_START_GROUP = 3;
inline constexpr std::uint32_t WIRE_END_GROUP = 4;
inline constexpr std::uint32_t WIRE_FIXED32 = 5;

inline constexpr std::uint32_t MAX_FIELD_NUMBER = (1u << 29) - 1;

// Deepest message nesting the codecs accept (the protobuf library's default).
inline constexpr int MAX_NESTING = 100;

constexpr std::uint32_t ZigZagEncode32(std::int32_t v) {
  return (static_cast<std::uint32_t>(v) << 1) ^ static_cast<std::uint32_t>(v >> 31);
}
constexpr std::uint64_t ZigZagEncode64(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}
constexpr std::int32_t ZigZagDecode32(std::uint32_t v) {
  return static_cast<std::int32_t>((v >> 1) ^ (~(v & 1) + 1));
}
constexpr std::int64_t ZigZagDecode64(std::uint64_t v) {
  return static_cast<std::int64_t>((v >> 1) ^ (~(v & 1) + 1));
}

class WireReader {
 public:
  WireReader(const char* data, std::size_t size) : _begin(data), _pos(data), _end(data + size) {}
  explicit WireReader(std::string_view bytes) : WireReader(bytes.data(), bytes.size()) {}

  bool AtEnd() const { return _pos == _end; }
  std::size_t Remaining() const { return static_cast<std::size_t>(_end - _pos); }
  // Offset of the next byte from the start of the buffer this reader (or the
  // reader it was cut from) covers.
  std::size_t Offset() const { return static_cast<std::size_t>(_pos - _begin); }

  // Reads a varint of at most 10 bytes; bits past the 64th are dropped.
  bool ReadVarint(std::uint64_t& out) {
    std::uint64_t result = 0;
    for (int shift = 0; shift < 70; shift += 7) {
      if (_pos == _end) return false;
      const auto byte = static_cast<std::uint8_t>(*_pos++);
      if (shift < 64) result |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) {
        out = result;
        return true;
      }
    }
    return false;  // an 11th continuation byte: not a varint
  }

  bool ReadFixed32(std::uint32_t& out) {
    if (Remaining() < 4) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(_pos);
    out = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
          std::uint32_t{p[3]} << 24;
    _pos += 4;
    return true;
  }

  bool ReadFixed64(std::uint64_t& out) {
    std::uint32_t lo = 0;
    std::uint32_t hi = 0;
    if (Remaining() < 8) return false;
    ReadFixed32(lo);
    ReadFixed32(hi);
    out = std::uint64_t{lo} | std::uint64_t{hi} << 32;
    return true;
  }

  // Reads a length prefix and the bytes it covers; fails when the prefix
  // claims more bytes than remain.
  bool ReadLengthDelimited(std::string_view& out) {
    std::uint64_t length = 0;
    if (!ReadVarint(length) || length > Remaining()) return false;
    out = std::string_view(_pos, static_cast<std::size_t>(length));
    _pos += length;
    return true;
  }

  // A reader over the next `length` bytes (already checked to remain) that
  // reports offsets relative to this reader's buffer.
  WireReader Sub(std::string_view bytes) const { return WireReader(_begin, bytes.data(), bytes.data() + bytes.size()); }

  bool Skip(std::size_t n) {
    if (n > Remaining()) return false;
    _pos += n;
    return true;
  }

 private:
  WireReader(const char* begin, const char* pos, const char* end) : _begin(begin), _pos(pos), _end(end) {}

  const char* _begin;
  const char* _pos;
  const char* _end;
};

// Skips the value of a field whose tag (`number`, `type`) was just read.
// Groups are skipped up to their matching end tag, at most `depthLeft` groups
// deep. Fails on truncation, a stray end tag or an invalid wire type.
inline bool SkipField(WireReader& reader, std::uint32_t number, std::uint32_t type, int depthLeft) {
  std::uint64_t scratch = 0;
  switch (type) {
    case WIRE_VARINT: return reader.ReadVarint(scratch);
    case WIRE_FIXED64: return reader.Skip(8);
    case WIRE_LENGTH_DELIMITED: {
      std::string_view bytes;
      return reader.ReadLengthDelimited(bytes);
    }
    case WIRE_FIXED32: return reader.Skip(4);
    case WIRE_START_GROUP: {
      if (depthLeft <= 0) return false;
      for (;;) {
        std::uint64_t key = 0;
        if (!reader.ReadVarint(key)) return false;
        const auto innerNumber = static_cast<std::uint32_t>(key >> 3);
        const auto innerType = static_cast<std::uint32_t>(key & 7);
        if (innerType == WIRE_END_GROUP) return key >> 3 == number;
        if (innerNumber == 0 || key >> 3 > MAX_FIELD_NUMBER) return false;
        if (!SkipField(reader, innerNumber, innerType, depthLeft - 1)) return false;
      }
    }
    default: return false;  // an end tag without a start, or the invalid 6 and 7
  }
}

// Appends wire-format values to a byte buffer. The bytes live in a
// std::string kept at least as long as what was written (its length is the
// capacity); Size() is the number written so far and View() the bytes.
//
// Writes go through a raw cursor: each one checks the room left with a
// single compare and only a full buffer takes the out-of-line growth path.
class WireWriter {
 public:
  explicit WireWriter(std::string& storage)
      : _storage(storage), _begin(storage.data()), _pos(_begin), _end(_begin + storage.size()) {}

  std::size_t Size() const { return static_cast<std::size_t>(_pos - _begin); }
  std::string_view View() const { return std::string_view(_begin, Size()); }

  void WriteVarint(std::uint64_t v) {
    if (v < 0x80) {  // tags and most small values: one byte
      *Space(1) = static_cast<char>(v);
      ++_pos;
      return;
    }
    _pos = PutVarint(Space(10), v);
  }

  void WriteTag(std::uint32_t number, std::uint32_t wireType) { WriteVarint((std::uint64_t{number} << 3) | wireType); }

  // A tag and a scalar value of that tag's wire type (varint, fixed64 or
  // fixed32 bits) behind a single room check.
  void WriteTagged(std::uint32_t number, std::uint32_t wireType, std::uint64_t bits) {
    char* p = PutVarint(Space(16), (std::uint64_t{number} << 3) | wireType);
    switch (wireType) {
      case WIRE_VARINT: p = PutVarint(p, bits); break;
      case WIRE_FIXED64: p = PutFixed(p, bits, 8); break;
      default: p = PutFixed(p, bits, 4); break;
    }
    _pos = p;
  }

  void WriteFixed32(std::uint32_t v) { _pos = PutFixed(Space(4), v, 4); }
  void WriteFixed64(std::uint64_t v) { _pos = PutFixed(Space(8), v, 8); }

  void WriteBytes(const char* data, std::size_t size) {
    WriteVarint(size);
    if (size != 0) std::memcpy(Space(size), data, size);
    _pos += size;
  }

  // Length-prefixed block whose size is known only after writing it: reserve
  // one byte for the prefix (enough below 128 bytes), write the block, then
  // widen the prefix in place when the block turned out longer.
  std::size_t BeginBlock() {
    *Space(1) = 0;
    ++_pos;
    return Size();
  }

  void EndBlock(std::size_t start) {
    const std::size_t length = Size() - start;
    if (length < 0x80) {
      _begin[start - 1] = static_cast<char>(length);
      return;
    }
    char prefix[10];
    std::size_t n = 0;
    for (std::uint64_t v = length; v >= 0x80; v >>= 7) prefix[n++] = static_cast<char>((v & 0x7F) | 0x80);
    prefix[n] = static_cast<char>(length >> (7 * n));
    ++n;
    Space(n - 1);  // may move the storage
    std::memmove(_begin + start - 1 + n, _begin + start, length);
    std::memcpy(_begin + start - 1, prefix, n);
    _pos += n - 1;
  }

 private:
  static char* PutVarint(char* p, std::uint64_t v) {
    while (v >= 0x80) {
      *p++ = static_cast<char>((v & 0x7F) | 0x80);
      v >>= 7;
    }
    *p++ = static_cast<char>(v);
    return p;
  }

  static char* PutFixed(char* p, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<char>(v >> (8 * i));
    return p + bytes;
  }

  // Room for n more bytes; returns where they go.
  char* Space(std::size_t n) {
    if (static_cast<std::size_t>(_end - _pos) < n) [[unlikely]] Grow(n);
    return _pos;
  }

  [[gnu::noinline]] void Grow(std::size_t n) {
    const std::size_t used = Size();
    _storage.resize(std::max(_storage.size() * 2, used + n + 256));
    _begin = _storage.data();
    _pos = _begin + used;
    _end = _begin + _storage.size();
  }

  std::string& _storage;
  char* _begin;
  char* _pos;
  char* _end;
};

}  // namespace tessera::lua::pb
