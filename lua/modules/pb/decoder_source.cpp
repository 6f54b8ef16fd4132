/*
 * Builds the Lua source of a decoder for one root message and the types reachable from it. The
 * chunk is the shared helpers, then name tables N for enums, a set K of handled field numbers and
 * a function D per message, and last the entry function that calls D[1]. A D function returns its
 * table, or nothing when the input is malformed or of a kind it leaves alone; that nil passes up
 * through its callers, and the dispatcher then decodes the whole input again in C. So giving up is
 * allowed at any point, but a table that differs from the C decoder's is not.
 */
#include "lua/modules/pb/decoder_source.h"

#include <cmath>
#include <cstdio>

#include "lua/modules/pb/lua_source.h"
#include "lua/modules/pb/wire_format.h"

namespace tessera::lua::pb {
namespace {

// Helpers shared by the messages of one chunk. Positions are 0-based offsets
// into the input; a reader given `limit` never reads at or past it.
constexpr const char* PRELUDE = R"lua(local ffi, bit, tnew = ...
local type, floor = type, math.floor
local band, rshift, tobit = bit.band, bit.rshift, bit.tobit
local cast, tostr = ffi.cast, ffi.string
local u = ffi.new("union { double d; float f; struct { int32_t lo, hi; }; }")
local INF, NAN, NZERO = math.huge, 0 / 0, -1 / math.huge
local P49, P48, P32, P31 = 562949953421312, 281474976710656, 4294967296, 2147483648

-- The rest of a varint whose first byte b (>= 128) came before pos: its low
-- 49 bits, the bits above them (bits past the 64th dropped) and the position
-- after it; nil when it is cut off or longer than ten bytes.
local p

local function rlong(pos, b, limit)
  local lo, scale = b - 128, 128
  for _ = 1, 6 do
    if pos >= limit then return end
    b = p[pos]
    pos = pos + 1
    if b < 128 then return lo + b * scale, 0, pos end
    lo = lo + (b - 128) * scale
    scale = scale * 128
  end
  local hi, hscale = 0, 1
  for k = 7, 9 do
    if pos >= limit then return end
    b = p[pos]
    pos = pos + 1
    local bits = b % 128
    if k == 9 then bits = bits % 2 end
    hi = hi + bits * hscale
    if b < 128 then return lo, hi, pos end
    hscale = hscale * 128
  end
end

-- A varint's 64 bits (lo, hi as rlong gives them) read as each type.
local function cu32(lo) return lo % P32 end
local function ci32(lo)
  lo = lo % P32
  if lo >= P31 then return lo - P32 end
  return lo
end
local function cu64(lo, hi) return hi * P49 + lo end
local function ci64(lo, hi)
  if hi >= 16384 then return (hi - 32768) * P49 + lo end
  return hi * P49 + lo
end
local function cs32(lo)
  lo = lo % P32
  if lo % 2 == 0 then return lo / 2 end
  return -(lo + 1) / 2
end
local function cs64(lo, hi)
  if lo % 2 == 0 then return hi * P48 + lo / 2 end
  return -(hi * P48 + (lo + 1) / 2)
end
local function cbool(lo, hi) return lo ~= 0 or hi ~= 0 end

local function u32at(pos)
  return p[pos] + p[pos + 1] * 256 + p[pos + 2] * 65536 + p[pos + 3] * 16777216
end

-- A length prefix at pos: the length and the position after the prefix;
-- nil when it is cut off or too large.
local function rlen(pos, limit)
  if pos >= limit then return end
  local len = p[pos]
  pos = pos + 1
  if len >= 128 then
    local hi
    len, hi, pos = rlong(pos, len, limit)
    if not len or hi ~= 0 then return end
  end
  return len, pos
end

-- Skips the value of an unknown field (wire type w); nil when it is cut
-- off or of a kind the C decoder deals with (groups, invalid wire types).
local function skip(pos, w, limit)
  if w == 0 then
    for _ = 1, 10 do
      if pos >= limit then return end
      local b = p[pos]
      pos = pos + 1
      if b < 128 then return pos end
    end
    return
  elseif w == 2 then
    local len
    len, pos = rlen(pos, limit)
    if not len or pos + len > limit then return end
    return pos + len
  elseif w == 1 then
    if pos + 8 > limit then return end
    return pos + 8
  elseif w == 5 then
    if pos + 4 > limit then return end
    return pos + 4
  end
end

-- How many length-delimited fields with the one-byte tag `tag` come in a
-- run from pos (just after the first one's tag): the size of their array.
local function run(pos, tag, limit)
  local count = 0
  while pos < limit do
    local len
    len, pos = rlen(pos, limit)
    if not len then break end
    pos = pos + len
    count = count + 1
    if pos >= limit or p[pos] ~= tag then break end
    pos = pos + 1
  end
  return count
end

local D, N, K = {}, {}, {}
)lua";

// D[1] has to be the root's function, so the root must come first among the collected messages.
// Nesting depth starts at 1 here, and the limit is the byte length because positions are 0-based.
constexpr const char* WRAPPER = R"lua(
-- The input is an upvalue rather than an argument, so that calls between
-- traces pass numbers only; a decode run from a finalizer inside another
-- puts the outer one's back.
return function(s)
  local outer = p
  p = cast("const uint8_t*", s)
  local t = D[1](0, #s, 1)
  p = outer
  return t
end
)lua";

// Seventeen significant digits bring a double back exactly: 0.1 is written as 0.10000000000000001.
// NaN, the infinities and negative zero go by the names of PRELUDE locals, since printf's text for
// the first two is no Lua number. The longest text, such as -1.7976931348623157e+308, fits the
// buffer.
std::string NumberLiteral(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  if (v == 0) return std::signbit(v) ? "NZERO" : "0";
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// Only numeric, bool and enum values can share one length-delimited block; the types excluded here
// do not form packed blocks, so for them a length-delimited tag holds a single value.
bool IsPackable(FieldType type) {
  return type != FieldType::String && type != FieldType::Bytes && type != FieldType::Message &&
         type != FieldType::Group;
}

// Writes one chunk, once. Generated locals carry the field's 0-based position in type.fields (r2,
// c2, q2), oneof locals the oneof's position, while the N, K and D tables are indexed from 1.
class DecoderWriter {
 public:
  // Keeps a reference to the string list, which must outlive the writer; names and defaults are
  // looked up in it while the source is written.
  DecoderWriter(const MessageType& root, const std::vector<std::string>& strings)
      : _types(CollectReachable(root)), _strings(strings) {}

  // The helpers come first because everything later uses their locals. The D functions find one
  // another through the table when they run, so a message may refer to a later one or to itself.
  std::string Source() {
    _src.Line(0, PRELUDE);
    for (std::size_t i = 0; i < _types.enums.size(); ++i) NameTable(static_cast<int>(i) + 1, *_types.enums[i]);
    for (std::size_t i = 0; i < _types.messages.size(); ++i) Message(static_cast<int>(i) + 1, *_types.messages[i]);
    _src.Line(0, WRAPPER);
    return _src.Text();
  }

 private:
  // Field 5 with wire type 2 gives 5 * 8 + 2 = 42. From field 16 on the tag is at least 128 and
  // takes more than one byte on the wire.
  static std::uint64_t TagOf(std::uint32_t number, std::uint32_t wire) { return (std::uint64_t{number} << 3) | wire; }

  // Number -> the first name declared for it.
  void NameTable(int index, const EnumType& type) {
    _src.Line(0, "N[", index, "] = {");
    for (const auto& [number, nameId] : type.nameIdByNumber) {
      _src.Line(1, "[", number, "] = ", LuaStringLiteral(_strings[nameId]), ",");
    }
    _src.Line(0, "}");
  }

  // Settles at generation time what Read's enum lookup settles at run time: a number without a
  // name stays a number.
  std::string EnumName(const FieldInfo& f, std::int32_t number) const {
    if (f.enumType != nullptr) {
      auto it = f.enumType->nameIdByNumber.find(number);
      if (it != f.enumType->nameIdByNumber.end()) return LuaStringLiteral(_strings[it->second]);
    }
    return std::to_string(number);
  }

  // The value an absent field has after decoding, or "false" for a field
  // that is settled once the loop is done.
  std::string Default(const FieldInfo& f) const {
    // False holds the key's place in the new table until Message's closing lines replace it or a
    // value arrives. For a singular message field it also shows that none has been read yet, which
    // Field tests.
    if (f.repeated || f.oneofIndex >= 0 || f.type == FieldType::Message) return "false";
    switch (f.type) {
      case FieldType::Bool: return f.defaultBool ? "true" : "false";
      case FieldType::String:
      case FieldType::Bytes: return LuaStringLiteral(_strings[f.defaultTextId]);
      case FieldType::Enum: return EnumName(f, f.defaultEnum);
      default: return NumberLiteral(f.defaultNumber);
    }
  }

  // The bracketed string form also works for names that are Lua keywords, as in t["end"], and
  // serves both in the constructor and as an index.
  static std::string Key(const FieldInfo& f) { return "[" + LuaStringLiteral(f.name) + "]"; }

  // Group fields are left out of K and get no branch. Data for one reaches skip, which refuses the
  // group wire types, so the C decoder takes over.
  void Message(int index, const MessageType& type) {
    _src.Line(0, "K[", index, "] = {");
    for (const FieldInfo& f : type.fields) {
      if (f.type != FieldType::Group) _src.Line(1, "[", f.number, "] = true,");
    }
    _src.Line(0, "}");
    _src.Line(0, "D[", index, "] = function(pos, limit, d)");
    // The root runs at depth 1, so MAX_NESTING levels are decoded here and anything deeper is
    // handed back.
    _src.Line(1, "if d > ", MAX_NESTING, " then return end");
    // Listing the keys up front lets Lua size the table once, instead of growing it as fields
    // arrive.
    _src.Line(1, "local t = {");
    for (const FieldInfo& f : type.fields) {
      if (f.type != FieldType::Group) _src.Line(2, Key(f), " = ", Default(f), ",");
    }
    _src.Line(1, "}");
    for (std::size_t i = 0; i < type.fields.size(); ++i) {
      const FieldInfo& f = type.fields[i];
      // r is the array and c its element count, q records that a required field was seen. These
      // count toward Lua's limit of 200 locals per function; a message that exceeds it fails to
      // load, and Compile then answers false.
      if (f.repeated) _src.Line(1, "local r", i, ", c", i, " = false, 0");
      if (f.required) _src.Line(1, "local q", i, " = false");
    }
    // Holds the position of the oneof member read last, -1 for none. The value itself could not
    // tell, since a decoded bool may be false like the placeholder.
    for (std::size_t i = 0; i < type.oneofs.size(); ++i) _src.Line(1, "local o", i, " = -1");
    // Must come after the locals above and before the loop: both parts share pos and those locals,
    // so the loop carries on where the ordered fields stopped.
    InOrder(type);
    _src.Line(1, "while pos < limit do");
    _src.Line(2, "local tag = p[pos]");
    _src.Line(2, "pos = pos + 1");
    _src.Line(2, "if tag >= 128 then");
    _src.Line(3, "local hi");
    // Branches compare the decoded number, so a tag padded to more bytes still matches: 0x88 0x00
    // reads as 8. Tags that do not fit 32 bits are given up.
    _src.Line(3, "tag, hi, pos = rlong(pos, tag, limit)");
    _src.Line(3, "if not tag or hi ~= 0 or tag >= P32 then return end");
    _src.Line(2, "end");
    // Stays "if" when the message has no field to branch on, which decides below whether the
    // fallback opens with "else" or a plain "do".
    const char* branch = "if";
    for (std::size_t i = 0; i < type.fields.size(); ++i) {
      const FieldInfo& f = type.fields[i];
      if (f.type == FieldType::Group) continue;
      // A packable repeated field is accepted in both forms, whichever the schema declares. An
      // int32 field numbered 4 gets a branch for tag 34 (a packed block) and one for 32 (a single
      // value).
      if (f.repeated && !f.isMap && IsPackable(f.type)) {
        _src.Line(2, branch, " tag == ", TagOf(f.number, WIRE_LENGTH_DELIMITED), " then");
        branch = "elseif";
        Packed(3, f, i);
      }
      _src.Line(2, branch, " tag == ", TagOf(f.number, f.isMap ? WIRE_LENGTH_DELIMITED : f.wireType), " then");
      branch = "elseif";
      Field(3, f, i);
    }
    if (std::string_view(branch) == "if") {
      _src.Line(2, "do");
    } else {
      _src.Line(2, "else");
    }
    _src.Line(3, "local number = rshift(tag, 3)");
    // A known number arriving here came with a wire type its branches do not take, so it is left
    // to the C decoder rather than skipped as unknown.
    _src.Line(3, "if number == 0 or K[", index, "][number] then return end");
    _src.Line(3, "pos = skip(pos, band(tag, 7), limit)");
    _src.Line(3, "if not pos then return end");
    _src.Line(2, "end");
    _src.Line(1, "end");
    for (std::size_t i = 0; i < type.fields.size(); ++i) {
      const FieldInfo& f = type.fields[i];
      // Comes before the group test on purpose of order: a required group's q is not set anywhere,
      // so a message that has one goes to the C decoder.
      if (f.required) _src.Line(1, "if not q", i, " then return end");
      if (f.type == FieldType::Group) continue;
      if (f.repeated) {
        // An absent repeated field or map becomes a fresh empty table. It is made only here, so
        // that a field with data can have its table sized at the first element.
        _src.Line(1, "if not r", i, " then t", Key(f), " = {} end");
      } else if (f.oneofIndex >= 0) {
        // With members at positions 2 and 3 both on the wire, the later one sets o to its position
        // and the other's key is cleared here. The unread members' placeholders go the same way.
        _src.Line(1, "if o", f.oneofIndex, " ~= ", i, " then t", Key(f), " = nil end");
      } else if (f.type == FieldType::Message) {
        _src.Line(1, "if t", Key(f), " == false then t", Key(f), " = nil end");
      }
    }
    _src.Line(1, "return t");
    _src.Line(0, "end");
  }

  // Fields as encoders write them: in number order, each once (a repeated
  // one as a run), straight-line code without a loop, so that the trace
  // compiler can take a message's decoding into its caller's trace. The
  // general loop after it takes whatever comes otherwise.
  void InOrder(const MessageType& type) {
    for (std::size_t i = 0; i < type.fields.size(); ++i) {
      const FieldInfo& f = type.fields[i];
      if (f.type == FieldType::Group) continue;
      const bool packed = f.packed && IsPackable(f.type);
      const std::uint64_t tag = TagOf(f.number, packed || f.isMap ? WIRE_LENGTH_DELIMITED : f.wireType);
      // The test below compares a single byte, so fields numbered 16 and up are left to the
      // general loop.
      if (tag >= 0x80) continue;
      const bool run = f.repeated && !packed;
      // The bounds test has to come before p[pos], which would otherwise read past the message.
      // Repeated unpacked fields and maps use "while" to take their whole run.
      _src.Line(1, run ? "while" : "if", " pos < limit and p[pos] == ", tag, run ? " do" : " then");
      _src.Line(2, "pos = pos + 1");
      if (packed) {
        Packed(2, f, i);
      } else {
        Field(2, f, i);
      }
      _src.Line(1, "end");
    }
  }

  // Writes what follows a matched tag, except for packed blocks. Both InOrder and the general loop
  // use it, so its code must work for a first and for a later occurrence.
  void Field(int indent, const FieldInfo& f, std::size_t i) {
    if (f.required) _src.Line(indent, "q", i, " = true");
    if (f.isMap) {
      MapEntry(indent, f, i);
      return;
    }
    if (f.repeated) {
      const std::uint64_t tag = TagOf(f.number, f.wireType);
      // Counts the run ahead to size the array exactly: three strings in a row give tnew(3, 0).
      // Append then finds r set and skips its own guess of four. The count compares one byte,
      // hence the limit on the tag.
      if (f.wireType == WIRE_LENGTH_DELIMITED && tag < 0x80) {
        _src.Line(indent, "if not r", i, " then");
        _src.Line(indent + 1, "r", i, " = tnew(run(pos, ", tag, ", limit), 0)");
        _src.Line(indent + 1, "t", Key(f), " = r", i);
        _src.Line(indent, "end");
      }
      _src.Line(indent, "local v");
      Read(indent, f, "v", "limit");
      Append(indent, f, i);
      return;
    }
    if (f.type == FieldType::Message) {
      _src.Line(indent, "if t", Key(f), " ~= false then return end");  // merging: the C decoder's part
    }
    _src.Line(indent, "local v");
    Read(indent, f, "v", "limit");
    _src.Line(indent, "t", Key(f), " = v");
    // Set only after the value was read; the last member on the wire wins.
    if (f.oneofIndex >= 0) _src.Line(indent, "o", f.oneofIndex, " = ", i);
  }

  // The count lives in a local, so values from separate runs and from packed blocks of the same
  // field go on after one another without asking the table for its length.
  void Append(int indent, const FieldInfo& f, std::size_t i) {
    _src.Line(indent, "if not r", i, " then");
    _src.Line(indent + 1, "r", i, " = tnew(4, 0)");
    _src.Line(indent + 1, "t", Key(f), " = r", i);
    _src.Line(indent, "end");
    _src.Line(indent, "c", i, " = c", i, " + 1");
    _src.Line(indent, "r", i, "[c", i, "] = v");
  }

  // Length has checked that the block ends within the message, so values are read against stop;
  // one cut off by the block's end makes the decode give up. An empty block still creates the
  // table.
  void Packed(int indent, const FieldInfo& f, std::size_t i) {
    Length(indent, "limit");
    _src.Line(indent, "local stop = pos + len");
    _src.Line(indent, "if not r", i, " then");
    // Every value takes at least one byte, fixed ones exactly their size.
    const char* count = f.wireType == WIRE_FIXED32 ? "len / 4" : f.wireType == WIRE_FIXED64 ? "len / 8" : "len";
    // Only a size hint, and only for the first block: 12 bytes of fixed32 give 3 slots, 12 bytes
    // of varints give 12, which may be more than are filled.
    _src.Line(indent + 1, "r", i, " = tnew(", count, ", 0)");
    _src.Line(indent + 1, "t", Key(f), " = r", i);
    _src.Line(indent, "end");
    // The first values without a loop (see InOrder).
    for (int k = 0; k < UNROLLED; ++k) {
      _src.Line(indent, "if pos < stop then");
      PackedValue(indent + 1, f, i);
      _src.Line(indent, "end");
    }
    _src.Line(indent, "while pos < stop do");
    PackedValue(indent + 1, f, i);
    _src.Line(indent, "end");
  }

  // A block of up to four values finishes without entering the loop; with six, the loop takes the
  // last two.
  static constexpr int UNROLLED = 4;

  void PackedValue(int indent, const FieldInfo& f, std::size_t i) {
    _src.Line(indent, "local v");
    Read(indent, f, "v", "stop");
    _src.Line(indent, "c", i, " = c", i, " + 1");
    _src.Line(indent, "r", i, "[c", i, "] = v");
  }

  // An entry is a small message of its own. The entry type must list the key first and the value
  // second, as tags 1 and 2 are tied to those positions. Any other tag in it gives the input to
  // the C decoder.
  void MapEntry(int indent, const FieldInfo& f, std::size_t i) {
    const FieldInfo& key = f.message->fields[0];
    const FieldInfo& value = f.message->fields[1];
    Length(indent, "limit");
    _src.Line(indent, "local stop = pos + len");
    // A missing key takes its type's default. The value starts as nil, not false, so that a
    // decoded false is not mistaken for a missing one.
    _src.Line(indent, "local k, x = ", Default(key), ", nil");
    _src.Line(indent, "while pos < stop do");
    _src.Line(indent + 1, "local tag = p[pos]");
    _src.Line(indent + 1, "pos = pos + 1");
    _src.Line(indent + 1, "if tag == ", TagOf(1, key.wireType), " then");
    Read(indent + 2, key, "k", "stop");
    _src.Line(indent + 1, "elseif tag == ", TagOf(2, value.wireType), " then");
    // A second message value would have to be merged with the first, which is left to the C
    // decoder.
    if (value.type == FieldType::Message) _src.Line(indent + 2, "if x ~= nil then return end");
    Read(indent + 2, value, "x", "stop");
    _src.Line(indent + 1, "else");
    _src.Line(indent + 2, "return");
    _src.Line(indent + 1, "end");
    _src.Line(indent, "end");
    if (value.type == FieldType::Message) {
      if (value.message == nullptr) {
        _src.Line(indent, "if x == nil then return end");
      } else {
        _src.Line(indent, "if x == nil then");
        // A missing message value is decoded from an empty range, which yields a table with its
        // defaults. If that type has a required field the call returns nil, and so does this
        // decode.
        _src.Line(indent + 1, "x = D[", _types.MessageIndex(value.message), "](0, 0, d + 1)");
        _src.Line(indent + 1, "if not x then return end");
        _src.Line(indent, "end");
      }
    } else {
      _src.Line(indent, "if x == nil then x = ", Default(value), " end");
    }
    _src.Line(indent, "if not r", i, " then");
    _src.Line(indent + 1, "r", i, " = tnew(0, 4)");
    _src.Line(indent + 1, "t", Key(f), " = r", i);
    _src.Line(indent, "end");
    // A key that comes twice keeps its last value.
    _src.Line(indent, "r", i, "[k] = x");
  }

  // Reads a length prefix into local `len`, checked to fit before `limit`.
  void Length(int indent, const char* limit) {
    _src.Line(indent, "if pos >= ", limit, " then return end");
    _src.Line(indent, "local len = p[pos]");
    _src.Line(indent, "pos = pos + 1");
    _src.Line(indent, "if len >= 128 then");
    _src.Line(indent + 1, "local hi");
    _src.Line(indent + 1, "len, hi, pos = rlong(pos, len, ", limit, ")");
    _src.Line(indent + 1, "if not len or hi ~= 0 then return end");
    _src.Line(indent, "end");
    // A length that got this far is below 2^49, so pos + len stays exact in a double and the
    // comparison cannot be fooled by wrapping.
    _src.Line(indent, "if pos + len > ", limit, " then return end");
  }

  // Reads one value of f's type (its tag read) into the existing local `v`.
  void Read(int indent, const FieldInfo& f, const char* v, const char* limit) {
    switch (f.type) {
      case FieldType::String:
      case FieldType::Bytes:
        _src.Line(indent, "do");
        Length(indent + 1, limit);
        // Copies len bytes by count, so embedded zero bytes are kept.
        _src.Line(indent + 1, v, " = tostr(p + pos, len)");
        _src.Line(indent + 1, "pos = pos + len");
        _src.Line(indent, "end");
        return;
      case FieldType::Message:
        if (f.message == nullptr) {
          // Lua allows return only as the last statement of a block, and more lines follow; hence
          // the enclosing "do".
          _src.Line(indent, "do return end");
          return;
        }
        _src.Line(indent, "do");
        Length(indent + 1, limit);
        // The nested function gets the end of its range as limit and returns only the table. It
        // either consumes the range exactly or fails, so pos can move on by len.
        _src.Line(indent + 1, v, " = D[", _types.MessageIndex(f.message), "](pos, pos + len, d + 1)");
        _src.Line(indent + 1, "if not ", v, " then return end");
        _src.Line(indent + 1, "pos = pos + len");
        _src.Line(indent, "end");
        return;
      case FieldType::Group: _src.Line(indent, "do return end"); return;
      case FieldType::Fixed32:
      case FieldType::Sfixed32:
      case FieldType::Float:
        _src.Line(indent, "if pos + 4 > ", limit, " then return end");
        _src.Line(indent, v, " = u32at(pos)");
        _src.Line(indent, "pos = pos + 4");
        // u32at gives an unsigned number: four 0xFF bytes read as 4294967295, which becomes -1.
        if (f.type == FieldType::Sfixed32) _src.Line(indent, "if ", v, " >= P31 then ", v, " = ", v, " - P32 end");
        // The modulus drops the sign bit; 2139095040 is the bit pattern of infinity, and anything
        // above it is a NaN.
        if (f.type == FieldType::Float) {
          // A NaN is given as Lua's own: some payloads would read as other values.
          _src.Line(indent, "if ", v, " % 2147483648 > 2139095040 then");
          _src.Line(indent + 1, v, " = NAN");
          _src.Line(indent, "else");
          // The union's field is a signed 32-bit integer, so the unsigned word is wrapped first:
          // 3212836864 becomes -1082130432, the bits of -1.0.
          _src.Line(indent + 1, "u.lo = tobit(", v, ")");
          _src.Line(indent + 1, v, " = u.f");
          _src.Line(indent, "end");
        }
        return;
      case FieldType::Fixed64:
      case FieldType::Sfixed64:
      case FieldType::Double:
        _src.Line(indent, "if pos + 8 > ", limit, " then return end");
        _src.Line(indent, "do");
        _src.Line(indent + 1, "local lo, hi = u32at(pos), u32at(pos + 4)");
        _src.Line(indent + 1, "pos = pos + 8");
        if (f.type == FieldType::Double) {
          // As for floats, but on the high word; with the high word equal to infinity's, any set
          // bit in the low word makes it a NaN.
          _src.Line(indent + 1, "local top = hi % 2147483648");
          _src.Line(indent + 1, "if top > 2146435072 or (top == 2146435072 and lo ~= 0) then");
          _src.Line(indent + 2, v, " = NAN");
          _src.Line(indent + 1, "else");
          _src.Line(indent + 2, "u.lo = tobit(lo)");
          _src.Line(indent + 2, "u.hi = tobit(hi)");
          _src.Line(indent + 2, v, " = u.d");
          _src.Line(indent + 1, "end");
        } else {
          // Only the high word carries the sign: with all bits set, -1 * 2^32 + 4294967295 = -1.
          // The result is a double, exact up to 2^53 in magnitude.
          if (f.type == FieldType::Sfixed64) _src.Line(indent + 1, "if hi >= P31 then hi = hi - P32 end");
          _src.Line(indent + 1, v, " = hi * P32 + lo");
        }
        _src.Line(indent, "end");
        return;
      default: break;
    }
    // The remaining types are varints. A first byte below 128 is the complete value; otherwise
    // rlong continues from it: bytes 172, 2 give 44 + 2 * 128 = 300.
    _src.Line(indent, "if pos >= ", limit, " then return end");
    _src.Line(indent, v, " = p[pos]");
    _src.Line(indent, "pos = pos + 1");
    _src.Line(indent, "if ", v, " >= 128 then");
    _src.Line(indent + 1, "local hi");
    _src.Line(indent + 1, v, ", hi, pos = rlong(pos, ", v, ", ", limit, ")");
    _src.Line(indent + 1, "if not ", v, " then return end");
    _src.Line(indent + 1, v, " = ", LongConversion(f.type), "(", v, ", hi)");
    const char* small = SmallConversion(f.type);
    if (small != nullptr) {
      _src.Line(indent, "else");
      _src.Line(indent + 1, v, " = ", small, "(", v, ", 0)");
    }
    _src.Line(indent, "end");
    if (f.type == FieldType::Enum && f.enumType != nullptr) {
      // Enum numbers without a name are kept as numbers.
      _src.Line(indent, v, " = N[", _types.EnumIndex(f.enumType), "][", v, "] or ", v);
    }
  }

  // The names are PRELUDE functions taking rlong's two parts. An int32 of -1 sent in ten bytes has
  // its low 32 bits set, and ci32 turns 4294967295 into -1. Bool is the case left for the default.
  static const char* LongConversion(FieldType type) {
    switch (type) {
      case FieldType::Uint32: return "cu32";
      case FieldType::Int32:
      case FieldType::Enum: return "ci32";
      case FieldType::Uint64: return "cu64";
      case FieldType::Int64: return "ci64";
      case FieldType::Sint32: return "cs32";
      case FieldType::Sint64: return "cs64";
      default: return "cbool";
    }
  }

  // The conversion a one-byte varint needs (nullptr: the byte is the value).
  static const char* SmallConversion(FieldType type) {
    switch (type) {
      case FieldType::Sint32: return "cs32";
      case FieldType::Sint64: return "cs64";
      case FieldType::Bool: return "cbool";
      default: return nullptr;
    }
  }

  // MessageIndex and EnumIndex must agree with the 1-based positions Source writes the D and N
  // tables at.
  ReachableTypes _types;
  const std::vector<std::string>& _strings;
  LuaSource _src;
};

}  // namespace

// Names and defaults are written into the text as literals, so a compiled decoder holds only as
// long as its types stay unchanged; ForgetCompiledCodecs drops it afterwards.
std::string DecoderSource(const MessageType& root, const std::vector<std::string>& strings) {
  return DecoderWriter(root, strings).Source();
}

}  // namespace tessera::lua::pb
