/*
 * Generates the Lua text of an encoder by walking the message and enum types reachable from a
 * root. The text is a prelude of byte writers, a name-to-number table per enum in N, a function
 * per message in E, and a wrapper that starts at E[1]. Each message function takes a table, a
 * write position and a depth, and returns the new position, or nothing to give up. A nested call's
 * nil is passed up to the wrapper, whose caller then gets nil. The generated functions share one
 * buffer, so they exchange offsets into it and must reserve room before writing.
 */
#include "lua/modules/pb/encoder_source.h"

#include "lua/modules/pb/lua_source.h"
#include "lua/modules/pb/wire_format.h"

namespace tessera::lua::pb {
namespace {

// Helpers shared by the messages of one chunk. Positions (n) are 0-based
// offsets into buf; every writer returns the position after what it wrote.
constexpr const char* PRELUDE = R"lua(local ffi, bit, memmove = ...
local rawget, type, floor, next = rawget, type, math.floor, next
local band, bor, bxor, lshift, rshift, arshift, tobit =
  bit.band, bit.bor, bit.bxor, bit.lshift, bit.rshift, bit.arshift, bit.tobit
local copy, tostr, cnew = ffi.copy, ffi.string, ffi.new
local u = cnew("union { double d; float f; struct { int32_t lo, hi; }; }")
local START, KEEP = 256, 1048576
local buf, cap = cnew("uint8_t[?]", START), START
local busy = false

local function grow(n, need)
  local size = cap * 2
  while size < n + need do size = size * 2 end
  local bigger = cnew("uint8_t[?]", size)
  copy(bigger, buf, n)
  buf, cap = bigger, size
end

-- v: an integer in [0, 2^32)
local function vu32(n, v)
  if v >= 128 then
    v = tobit(v)
    repeat
      buf[n] = bor(band(v, 127), 128)
      v = rshift(v, 7)
      n = n + 1
    until v < 128
  end
  buf[n] = v
  return n + 1
end

-- v: an integer in [-2^63, 2^64), written as its 64-bit two's complement
local function v64(n, v)
  if v >= 0 and v < 4294967296 then return vu32(n, v) end
  local hi = floor(v / 4294967296)
  local lo = tobit(v - hi * 4294967296)
  if hi < 0 then hi = hi + 4294967296 end
  hi = tobit(hi)
  for _ = 1, 4 do
    buf[n] = bor(band(lo, 127), 128)
    lo = rshift(lo, 7)
    n = n + 1
  end
  lo = bor(lo, lshift(band(hi, 7), 4))
  hi = rshift(hi, 3)
  while hi ~= 0 do
    buf[n] = bor(lo, 128)
    lo = band(hi, 127)
    hi = rshift(hi, 7)
    n = n + 1
  end
  buf[n] = lo
  return n + 1
end

-- x: a 32-bit pattern (as bit.tobit gives it)
local function f32(n, x)
  buf[n] = band(x, 255)
  buf[n + 1] = band(rshift(x, 8), 255)
  buf[n + 2] = band(rshift(x, 16), 255)
  buf[n + 3] = rshift(x, 24)
  return n + 4
end

-- v: an integer in [-2^63, 2^64)
local function f64(n, v)
  local hi = floor(v / 4294967296)
  n = f32(n, tobit(v - hi * 4294967296))
  return f32(n, tobit(hi))
end

-- A block written from start (one byte reserved before it for the length):
-- sets the length, widening it in place when it takes more than one byte.
local function endblock(start, n)
  local len = n - start
  if len < 128 then
    buf[start - 1] = len
    return n
  end
  local k = len < 16384 and 2 or len < 2097152 and 3 or len < 268435456 and 4 or 5
  if n + k > cap then grow(n, k) end
  memmove(buf + start - 1 + k, buf + start, len)
  vu32(start - 1, len)
  return n + k - 1
end

local E, N = {}, {}
)lua";

// E[1] is the root message, because CollectReachable puts the root first. A call that arrives
// while another is running gets nil, since both would write into the same buf. The result is
// copied out by ffi.string before a buffer larger than KEEP is swapped for a small one, so one
// huge message doesn't pin its memory.
constexpr const char* WRAPPER = R"lua(
return function(t)
  if busy then return nil end
  busy = true
  local n = E[1](t, 0, 1)
  local s = n and tostr(buf, n)
  busy = false
  if cap > KEEP then buf, cap = cnew("uint8_t[?]", START), START end
  return s
end
)lua";

// The largest finite float, written as a double. CheckScalar turns away larger magnitudes,
// infinities included.
constexpr const char* FLOAT_MAX = "3.4028234663852886e+38";

// Good for one Source() call per object: the text is appended to _src, so a second call would
// return the program twice.
class EncoderWriter {
 public:
  explicit EncoderWriter(const MessageType& root) : _types(CollectReachable(root)) {}

  // The prelude has to come first because it declares E and N as locals that the later code
  // captures. Message functions look each other up in E when they run, so recursive types and the
  // order of definition cause no trouble. The i + 1 must agree with the 1-based results of
  // MessageIndex and EnumIndex.
  std::string Source() {
    _src.Line(0, PRELUDE);
    for (std::size_t i = 0; i < _types.enums.size(); ++i) EnumTable(static_cast<int>(i) + 1, *_types.enums[i]);
    for (std::size_t i = 0; i < _types.messages.size(); ++i) Message(static_cast<int>(i) + 1, *_types.messages[i]);
    _src.Line(0, WRAPPER);
    return _src.Text();
  }

 private:
  // A name absent from the table reads as nil at run time, which makes the check emitted by
  // CheckScalar give up.
  void EnumTable(int index, const EnumType& type) {
    _src.Line(0, "N[", index, "] = {");
    for (const EnumValue& v : type.values) _src.Line(1, "[", LuaStringLiteral(v.name), "] = ", v.number, ",");
    _src.Line(0, "}");
  }

  // The depth d is 1 for the root and grows by one per nested message, which also stops tables
  // that contain themselves. One local v is reused for all fields, and other locals live inside
  // each field's own if block, so a message with many fields stays clear of Lua's limit of 200
  // locals per function.
  void Message(int index, const MessageType& type) {
    _src.Line(0, "E[", index, "] = function(t, n, d)");
    _src.Line(1, "if d > ", MAX_NESTING, " then return end");
    _src.Line(1, "local v");
    for (const FieldInfo& f : type.fields) Field(type, f);
    _src.Line(1, "return n");
    _src.Line(0, "end");
  }

  void Field(const MessageType& type, const FieldInfo& f) {
    _src.Line(1, "v = rawget(t, ", LuaStringLiteral(f.name), ")");
    if (f.required) _src.Line(1, "if v == nil then return end");
    std::string condition = "v ~= nil";
    if (f.oneofIndex >= 0) {
      // Only the member of a oneof declared last among those set is written.
      bool after = false;
      for (std::uint32_t index : type.oneofs[static_cast<std::size_t>(f.oneofIndex)].fieldIndices) {
        const FieldInfo& member = type.fields[index];
        if (after) condition += " and rawget(t, " + LuaStringLiteral(member.name) + ") == nil";
        // Set after the test above, so a field is never compared with itself. For a oneof of a, b
        // and c, the condition for b becomes v ~= nil and rawget(t, "c") == nil.
        after = after || &member == &f;
      }
    }
    _src.Line(1, "if ", condition, " then");
    // The return sits inside the presence check, so a message type with a group field still
    // encodes here as long as that field is unset.
    if (f.type == FieldType::Group) {
      _src.Line(2, "return");
    } else if (f.isMap) {
      Map(f);
    } else if (f.repeated) {
      Repeated(f);
    } else {
      _src.Line(2, "local e = v");
      // Without explicit presence, a zero value can't be told from an unset one on the wire, so it
      // is left out.
      Value(2, f, "e", TagOf(f.number, f.wireType), !f.explicitPresence);
    }
    _src.Line(1, "end");
  }

  // Widened to 64 bits before the shift, so no bits of the number are lost. Field 1 with wire type
  // 2 gives 10.
  static std::uint64_t TagOf(std::uint32_t number, std::uint32_t wire) { return (std::uint64_t{number} << 3) | wire; }

  // A packed field gets one tag and one length around bare values, while an unpacked one repeats
  // the tag for each element. An empty list writes nothing. Zero elements are still written, since
  // dropping them would change the element count. A hole in the list reads as nil, fails the type
  // check and abandons the encoding.
  void Repeated(const FieldInfo& f) {
    _src.Line(2, "if type(v) ~= \"table\" then return end");
    _src.Line(2, "local c = #v");
    _src.Line(2, "if c > 0 then");
    if (f.packed) BeginBlock(3, f.number);
    _src.Line(3, "for i = 1, c do");
    _src.Line(4, "local e = rawget(v, i)");
    if (f.packed) {
      RawScalar(4, f, "e");
    } else {
      Value(4, f, "e", TagOf(f.number, f.wireType), false);
    }
    _src.Line(3, "end");
    if (f.packed) _src.Line(3, "n = endblock(s, n)");
    _src.Line(2, "end");
  }

  // Each pair is written as a nested message with the key as field 1 and the value as field 2,
  // both present even when zero. The entry type must hold its key and value in that order in
  // fields.
  void Map(const FieldInfo& f) {
    const FieldInfo& key = f.message->fields[0];
    const FieldInfo& value = f.message->fields[1];
    _src.Line(2, "if type(v) ~= \"table\" then return end");
    _src.Line(2, "for k, x in next, v do");
    BeginBlock(3, f.number);
    _src.Line(3, "do");
    _src.Line(4, "local e = k");
    Value(4, key, "e", TagOf(1, key.wireType), false);
    _src.Line(3, "end");
    // The do block is needed for more than a fresh e: a message value declares its own local s,
    // which must go out of scope before endblock below uses the entry's s.
    _src.Line(3, "do");
    _src.Line(4, "local e = x");
    Value(4, value, "e", TagOf(2, value.wireType), false);
    _src.Line(3, "end");
    _src.Line(3, "n = endblock(s, n)");
    _src.Line(2, "end");
  }

  // A length-delimited field whose length is set by endblock(s, n).
  void BeginBlock(int indent, std::uint32_t number) {
    // A 32-bit field number shifted by three has at most 35 bits, so the tag takes up to 5 bytes;
    // one more is reserved for the length.
    Ensure(indent, "16");
    Tag(indent, TagOf(number, WIRE_LENGTH_DELIMITED));
    _src.Line(indent, "local s = n + 1");
    _src.Line(indent, "n = s");
  }

  // Must run before anything past n is written, because grow copies just the first n bytes. It
  // also replaces buf, so emitted code has to keep offsets across it, not pointers.
  void Ensure(int indent, const std::string& bytes) {
    _src.Line(indent, "if n + ", bytes, " > cap then grow(n, ", bytes, ") end");
  }

  // The tag's varint is worked out here, leaving constant stores in the Lua code. Field 16 with
  // wire type 2 has tag 130, which emits buf[n] = 130, buf[n + 1] = 1 and n = n + 2.
  void Tag(int indent, std::uint64_t tag) {
    int offset = 0;
    for (std::uint64_t v = tag;; v >>= 7, ++offset) {
      const std::uint64_t byte = v >= 0x80 ? (v & 0x7F) | 0x80 : v;
      _src.Line(indent, offset == 0 ? "buf[n] = " : "buf[n + " + std::to_string(offset) + "] = ", byte);
      if (v < 0x80) break;
    }
    _src.Line(indent, "n = n + ", offset + 1);
  }

  // One tagged value in local `e`; with skipDefault a zero/false/"" value is left out.
  void Value(int indent, const FieldInfo& f, const char* e, std::uint64_t tag, bool skipDefault) {
    switch (f.type) {
      case FieldType::String:
      case FieldType::Bytes: {
        _src.Line(indent, "if type(", e, ") ~= \"string\" then return end");
        _src.Line(indent, "local len = #", e);
        if (skipDefault) _src.Line(indent++, "if len ~= 0 then");
        // The extra 16 bytes cover a tag of up to 5 bytes and a length varint of up to 5.
        Ensure(indent, "len + 16");
        Tag(indent, tag);
        _src.Line(indent, "n = vu32(n, len)");
        _src.Line(indent, "copy(buf + n, ", e, ", len)");
        _src.Line(indent, "n = n + len");
        if (skipDefault) _src.Line(--indent, "end");
        return;
      }
      case FieldType::Message: {
        if (f.message == nullptr) {
          _src.Line(indent, "do return end");
          return;
        }
        _src.Line(indent, "if type(", e, ") ~= \"table\" then return end");
        Ensure(indent, "16");
        Tag(indent, tag);
        _src.Line(indent, "local s = n + 1");
        _src.Line(indent, "n = E[", _types.MessageIndex(f.message), "](", e, ", s, d + 1)");
        _src.Line(indent, "if not n then return end");
        // The nested function wrote its body from s, leaving one byte before it. For a body of 300
        // bytes, endblock shifts the body right by one and stores 172, 2 as the length; an empty
        // body just gets a 0.
        _src.Line(indent, "n = endblock(s, n)");
        return;
      }
      case FieldType::Group: _src.Line(indent, "do return end"); return;
      default: break;
    }
    // Has to precede the zero test: it turns false into 0, and in Lua an unconverted false ~= 0
    // would be true, so the default would be written.
    CheckScalar(indent, f, e);
    if (skipDefault) _src.Line(indent++, IsZero(f, e));
    Ensure(indent, "16");
    Tag(indent, tag);
    WriteScalar(indent, f, e);
    if (skipDefault) _src.Line(--indent, "end");
  }

  // A packed element: the value alone.
  void RawScalar(int indent, const FieldInfo& f, const char* e) {
    CheckScalar(indent, f, e);
    Ensure(indent, "10");
    WriteScalar(indent, f, e);
  }

  // Leaves the function unless `e` is a value the writer below takes as it
  // is; afterwards `e` is a number (bool and enum names converted).
  void CheckScalar(int indent, const FieldInfo& f, const char* e) {
    const std::string number = std::string("type(") + e + ") ~= \"number\"";
    const std::string integral = std::string(e) + " ~= floor(" + e + ")";
    // Written as not (low <= e < high) so that NaN, for which both comparisons are false, is
    // turned away too. The upper bound is exclusive because 2^63 and 2^64 are exact doubles,
    // whereas 2^63 - 1 would round up to 2^63.
    const auto range = [&](const char* low, const char* high) {
      _src.Line(indent, "if ", number, " or not (", e, " >= ", low, " and ", e, " < ", high, ") or ", integral,
                " then return end");
    };
    switch (f.type) {
      case FieldType::Int32:
      case FieldType::Sint32:
      case FieldType::Sfixed32: range("-2147483648", "2147483648"); return;
      case FieldType::Uint32:
      case FieldType::Fixed32: range("0", "4294967296"); return;
      case FieldType::Int64:
      case FieldType::Sfixed64: range("-9223372036854775808", "9223372036854775808"); return;
      case FieldType::Uint64:
      case FieldType::Fixed64: range("0", "18446744073709551616"); return;
      // Beyond 2^52 the zigzag value is not exact in a double.
      case FieldType::Sint64: range("-4503599627370495", "4503599627370496"); return;
      case FieldType::Double: _src.Line(indent, "if ", number, " then return end"); return;
      case FieldType::Float:
        _src.Line(indent, "if ", number, " or not (", e, " >= -", FLOAT_MAX, " and ", e, " <= ", FLOAT_MAX,
                  ") then return end");
        return;
      case FieldType::Bool:
        _src.Line(indent, "if ", e, " == true then ", e, " = 1 elseif ", e, " == false then ", e,
                  " = 0 else return end");
        return;
      case FieldType::Enum:
        // Names go through N, while numbers need only be integers in the int32 range and may be
        // undeclared. With no enum type, names are turned away.
        if (f.enumType != nullptr) {
          _src.Line(indent, "if type(", e, ") == \"string\" then");
          _src.Line(indent + 1, e, " = N[", _types.EnumIndex(f.enumType), "][", e, "]");
          _src.Line(indent + 1, "if ", e, " == nil then return end");
          _src.Line(indent, "elseif ", number, " or not (", e, " >= -2147483648 and ", e, " < 2147483648) or ",
                    integral, " then");
        } else {
          _src.Line(indent, "if ", number, " or not (", e, " >= -2147483648 and ", e, " < 2147483648) or ",
                    integral, " then");
        }
        _src.Line(indent + 1, "return");
        _src.Line(indent, "end");
        return;
      // Wrapped in do ... end because Lua requires return to be the last statement of its block,
      // and the writer's lines follow this one.
      default: _src.Line(indent, "do return end"); return;
    }
  }

  // The condition under which a checked scalar is not its type's zero.
  static std::string IsZero(const FieldInfo& f, const char* e) {
    const std::string v = e;
    switch (f.type) {
      case FieldType::Double: return "if " + v + " ~= 0 or 1 / " + v + " < 0 then";  // -0.0 has bits set
      // Tests the bits after rounding to float, so 1e-50, which becomes 0, is left out while -0.0
      // is kept.
      case FieldType::Float: return "u.f = " + v + "; if u.lo ~= 0 then";
      default: return "if " + v + " ~= 0 then";
    }
  }

  // Emits no checks of its own: CheckScalar must have accepted e and Ensure must have reserved the
  // room.
  void WriteScalar(int indent, const FieldInfo& f, const char* e) {
    switch (f.type) {
      // Negative int32 and enum values are sign-extended to 64 bits, as protobuf requires: -1
      // becomes nine bytes of 255 and then a 1.
      case FieldType::Int32:
      case FieldType::Enum:
      case FieldType::Int64:
      case FieldType::Uint64: _src.Line(indent, "n = v64(n, ", e, ")"); return;
      case FieldType::Uint32: _src.Line(indent, "n = vu32(n, ", e, ")"); return;
      case FieldType::Bool:
        _src.Line(indent, "buf[n] = ", e);
        _src.Line(indent, "n = n + 1");
        return;
      // Zigzag on 32-bit patterns: for -2, lshift gives -4 and arshift gives -1, whose xor is 3.
      // Bit operations return signed results, so a negative z is moved into the unsigned range
      // vu32 expects.
      case FieldType::Sint32:
        _src.Line(indent, "local z = tobit(", e, ")");
        _src.Line(indent, "z = bxor(lshift(z, 1), arshift(z, 31))");
        _src.Line(indent, "if z < 0 then z = z + 4294967296 end");
        _src.Line(indent, "n = vu32(n, z)");
        return;
      // Zigzag by plain arithmetic, since bit operations are limited to 32 bits: 3 becomes 6 and
      // -2 becomes 3.
      case FieldType::Sint64:
        _src.Line(indent, "if ", e, " >= 0 then ", e, " = 2 * ", e, " else ", e, " = -2 * ", e, " - 1 end");
        _src.Line(indent, "n = v64(n, ", e, ")");
        return;
      case FieldType::Fixed32:
      // tobit wraps modulo 2^32, so 4294967295 and -1 both give four bytes of 255.
      case FieldType::Sfixed32: _src.Line(indent, "n = f32(n, tobit(", e, "))"); return;
      case FieldType::Fixed64:
      case FieldType::Sfixed64: _src.Line(indent, "n = f64(n, ", e, ")"); return;
      case FieldType::Double:
        _src.Line(indent, "u.d = ", e);
        _src.Line(indent, "n = f32(n, u.lo)");
        _src.Line(indent, "n = f32(n, u.hi)");
        return;
      case FieldType::Float:
        _src.Line(indent, "u.f = ", e);
        _src.Line(indent, "n = f32(n, u.lo)");
        return;
      default: _src.Line(indent, "do return end"); return;
    }
  }

  ReachableTypes _types;
  LuaSource _src;
};

}  // namespace

std::string EncoderSource(const MessageType& root) { return EncoderWriter(root).Source(); }

}  // namespace tessera::lua::pb
