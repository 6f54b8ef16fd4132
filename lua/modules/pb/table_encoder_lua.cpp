// Lua table -> protobuf wire format.
#include <algorithm>
#include <bit>
#include <limits>
#include <type_traits>

#include "lua/modules/pb/codec_lua.h"
#include "lua/modules/pb/wire_format.h"

namespace tessera::lua::pb {
namespace {

constexpr double TWO_31 = 2147483648.0;
constexpr double TWO_32 = 4294967296.0;
constexpr double TWO_63 = 9223372036854775808.0;
constexpr double TWO_64 = 18446744073709551616.0;

// Array elements fetched onto the stack per round (see Repeated).
constexpr int BATCH = 16;

class TableEncoder {
 public:
  // `strings` is a stack slot holding the module's strings table (a plain
  // slot is cheaper to index than the upvalue).
  TableEncoder(lua_State* L, ModuleState& state, const MessageType& root, int strings)
      : L(L), _root(root), _luaStrings(state.luaStrings), _writer(state.buffer), _strings(strings) {}

  std::string_view Bytes() const { return _writer.View(); }

  [[gnu::noinline]] void Message(const MessageType& type, int table, int depth) {
    if (depth > MAX_NESTING) Fail("nesting deeper than %d levels (does a table contain itself?)", MAX_NESTING);
    // Each field's value stays on the stack until the message is done (one
    // settop instead of a pop per field).
    if (!lua_checkstack(L, static_cast<int>(type.fields.size()) + BATCH + 8)) Fail("Lua stack exhausted");
    const int base = lua_gettop(L);
    PathStep step{_path, nullptr, 0, 0};
    _path = &step;
    int value = base;
    for (const FieldInfo& f : type.fields) {
      lua_rawgeti(L, _strings, static_cast<int>(f.nameId) + 1);
      lua_rawget(L, table);
      ++value;
      const int luaType = lua_type(L, value);
      if (luaType == LUA_TNIL) {
        if (f.required) {
          step.field = &f;
          Fail("required field is missing");
        }
        continue;
      }
      if (f.oneofIndex >= 0 && LaterOneofMemberSet(type, f, table)) continue;
      step.field = &f;
      if (f.isMap) {
        Map(f, value, luaType, depth);
      } else if (f.repeated) {
        Repeated(f, value, luaType, depth);
      } else {
        Value(f, value, luaType, depth, !f.explicitPresence);
      }
    }
    lua_settop(L, base);
    _path = step.parent;
  }

 private:
  template <class... Args>
  [[noreturn]] void Fail(const char* format, Args... args) {
    RaiseCodecError(L, _path, "encode", _root, format, args...);
  }

  [[noreturn]] void Expected(const char* what, int value) {
    Fail("%s expected, got %s", what, luaL_typename(L, value));
  }

  // Whether a member of f's oneof declared after f also has a value: then
  // that one is written instead.
  bool LaterOneofMemberSet(const MessageType& type, const FieldInfo& f, int table) {
    bool after = false;
    for (std::uint32_t index : type.oneofs[static_cast<std::size_t>(f.oneofIndex)].fieldIndices) {
      const FieldInfo& member = type.fields[index];
      if (&member == &f) {
        after = true;
        continue;
      }
      if (!after) continue;
      lua_rawgeti(L, _strings, static_cast<int>(member.nameId) + 1);
      lua_rawget(L, table);
      const bool set = !lua_isnil(L, -1);
      lua_pop(L, 1);
      if (set) return true;
    }
    return false;
  }

  // Array elements are fetched BATCH at a time and dropped together.
  void Repeated(const FieldInfo& f, int array, int luaType, int depth) {
    if (luaType != LUA_TTABLE) Expected("table (array)", array);
    if (f.type == FieldType::Group) Fail("group fields are not supported");
    const auto count = static_cast<std::int64_t>(lua_objlen(L, array));
    if (count == 0) return;
    std::size_t start = 0;
    if (f.packed) {
      _writer.WriteTag(f.number, WIRE_LENGTH_DELIMITED);
      start = _writer.BeginBlock();
    }
    for (std::int64_t first = 1; first <= count; first += BATCH) {
      const int n = static_cast<int>(std::min<std::int64_t>(BATCH, count - first + 1));
      for (int k = 0; k < n; ++k) lua_rawgeti(L, array, static_cast<int>(first) + k);
      for (int k = 0; k < n; ++k) {
        const int element = array + 1 + k;
        _path->index = first + k;
        const int elementType = lua_type(L, element);
        if (f.packed) {
          WriteRaw(f.wireType, ScalarBits(f, element, elementType));
        } else {
          if (elementType == LUA_TNIL) Fail("array element is nil");
          Value(f, element, elementType, depth, false);
        }
      }
      lua_settop(L, array);
    }
    if (f.packed) _writer.EndBlock(start);
    _path->index = 0;
  }

  void Map(const FieldInfo& f, int map, int luaType, int depth) {
    if (luaType != LUA_TTABLE) Expected("table (map)", map);
    const FieldInfo& keyField = f.message->fields[0];
    const FieldInfo& valueField = f.message->fields[1];
    const int key = map + 1;
    const int value = map + 2;
    lua_pushnil(L);
    while (lua_next(L, map) != 0) {
      _path->keySlot = key;
      _writer.WriteTag(f.number, WIRE_LENGTH_DELIMITED);
      const std::size_t start = _writer.BeginBlock();
      Value(keyField, key, lua_type(L, key), depth, false);
      Value(valueField, value, lua_type(L, value), depth, false);
      _writer.EndBlock(start);
      lua_settop(L, key);
    }
    _path->keySlot = 0;
  }

  // Writes one tagged value; with skipDefault a zero/false/"" value is left out.
  [[gnu::always_inline]] void Value(const FieldInfo& f, int value, int luaType, int depth, bool skipDefault) {
    switch (f.type) {
      case FieldType::String:
      case FieldType::Bytes: {
        if (luaType != LUA_TSTRING) Expected("string", value);
        std::size_t size = 0;
        const char* text = lua_tolstring(L, value, &size);
        if (size == 0 && skipDefault) return;
        _writer.WriteTag(f.number, WIRE_LENGTH_DELIMITED);
        _writer.WriteBytes(text, size);
        return;
      }
      case FieldType::Message: {
        if (f.message == nullptr) Fail("message type %s is not loaded", f.typeName.c_str());
        if (luaType != LUA_TTABLE) Expected("table", value);
        _writer.WriteTag(f.number, WIRE_LENGTH_DELIMITED);
        const std::size_t start = _writer.BeginBlock();
        Message(*f.message, value, depth + 1);
        _writer.EndBlock(start);
        return;
      }
      case FieldType::Group: Fail("group fields are not supported");
      default: {
        const std::uint64_t bits = ScalarBits(f, value, luaType);
        if (bits == 0 && skipDefault) return;
        _writer.WriteTagged(f.number, f.wireType, bits);
        return;
      }
    }
  }

  void WriteRaw(std::uint32_t wire, std::uint64_t bits) {
    switch (wire) {
      case WIRE_VARINT: _writer.WriteVarint(bits); break;
      case WIRE_FIXED64: _writer.WriteFixed64(bits); break;
      default: _writer.WriteFixed32(static_cast<std::uint32_t>(bits)); break;
    }
  }

  [[noreturn]] void NotNumber(const FieldInfo& f, int value) { Expected(FieldTypeName(f.type), value); }

  // An integral number in [low, highExclusive) (bounds are powers of two, so
  // the cast below is defined once the range holds).
  template <class Int>
  Int Integer(const FieldInfo& f, double d, double low, double highExclusive) {
    if (!(d >= low && d < highExclusive)) Fail("%f is out of range for %s", d, FieldTypeName(f.type));
    const auto v = static_cast<Int>(d);
    if (static_cast<double>(v) != d) Fail("%f is not an integer (%s)", d, FieldTypeName(f.type));
    return v;
  }

  // 64-bit integers. The largest values do not exist as doubles: they decode
  // to 2^63 or 2^64, which are therefore taken back as the maximum.
  std::int64_t Signed64(const FieldInfo& f, double d) {
    if (d == TWO_63) return std::numeric_limits<std::int64_t>::max();
    return Integer<std::int64_t>(f, d, -TWO_63, TWO_63);
  }

  std::uint64_t Unsigned64(const FieldInfo& f, double d) {
    if (d == TWO_64) return std::numeric_limits<std::uint64_t>::max();
    if (d >= TWO_63 && d < TWO_64) return static_cast<std::uint64_t>(d);  // every double this large is integral
    return Integer<std::uint64_t>(f, d, 0, TWO_63);
  }

  // Whether d is an integer in [low, highExclusive); then `bits` is its
  // two's-complement varint value (negative 32-bit values sign-extended).
  template <class Int>
  static bool Exact(double d, double low, double highExclusive, std::uint64_t& bits) {
    if (!(d >= low && d < highExclusive)) return false;
    const auto v = static_cast<Int>(d);
    bits = static_cast<std::uint64_t>(static_cast<std::conditional_t<std::is_signed_v<Int>, std::int64_t, std::uint64_t>>(v));
    return static_cast<double>(v) == d;
  }

  // The bits a scalar value is written with: the varint value, or the
  // fixed32/fixed64 bit pattern. Inline fast path for numbers that fit the
  // common types; everything else (and every error) goes through CheckedBits.
  [[gnu::always_inline]] std::uint64_t ScalarBits(const FieldInfo& f, int value, int luaType) {
    if (luaType == LUA_TNUMBER) [[likely]] {
      const double d = lua_tonumber(L, value);
      std::uint64_t bits = 0;
      switch (f.type) {
        case FieldType::Int32:
        case FieldType::Enum:
          if (Exact<std::int32_t>(d, -TWO_31, TWO_31, bits)) return bits;
          break;
        case FieldType::Uint32:
        case FieldType::Fixed32:
          if (Exact<std::uint32_t>(d, 0, TWO_32, bits)) return bits;
          break;
        case FieldType::Int64:
        case FieldType::Sfixed64:
          if (Exact<std::int64_t>(d, -TWO_63, TWO_63, bits)) return bits;
          break;
        case FieldType::Uint64:
        case FieldType::Fixed64:
          if (Exact<std::uint64_t>(d, 0, TWO_63, bits)) return bits;
          break;
        case FieldType::Double: return std::bit_cast<std::uint64_t>(d);
        case FieldType::Float: {
          constexpr double MAX = std::numeric_limits<float>::max();
          if (d >= -MAX && d <= MAX) return std::bit_cast<std::uint32_t>(static_cast<float>(d));
          break;
        }
        default: break;
      }
    } else if (luaType == LUA_TSTRING && f.type == FieldType::Enum) {
      return EnumByName(f, value);
    }
    return CheckedBits(f, value, luaType);
  }

  [[gnu::noinline]] std::uint64_t CheckedBits(const FieldInfo& f, int value, int luaType) {
    if (f.type == FieldType::Bool) {
      if (luaType != LUA_TBOOLEAN) Expected("boolean", value);
      return lua_toboolean(L, value) ? 1 : 0;
    }
    if (f.type == FieldType::Enum && luaType == LUA_TSTRING) return EnumByName(f, value);
    if (luaType != LUA_TNUMBER) {
      if (f.type == FieldType::Enum) Expected("enum value name or number", value);
      NotNumber(f, value);
    }
    const double d = lua_tonumber(L, value);
    switch (f.type) {
      case FieldType::Double: return std::bit_cast<std::uint64_t>(d);
      case FieldType::Float: {
        constexpr double MAX = std::numeric_limits<float>::max();
        // Finite values beyond float's range become infinities, as a cast would on IEEE hardware.
        const float v = d > MAX ? std::numeric_limits<float>::infinity()
                        : d < -MAX ? -std::numeric_limits<float>::infinity()
                                   : static_cast<float>(d);
        return std::bit_cast<std::uint32_t>(v);
      }
      case FieldType::Int32:
      case FieldType::Enum:
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(Integer<std::int32_t>(f, d, -TWO_31, TWO_31)));
      case FieldType::Sfixed32: return static_cast<std::uint32_t>(Integer<std::int32_t>(f, d, -TWO_31, TWO_31));
      case FieldType::Sint32: return ZigZagEncode32(Integer<std::int32_t>(f, d, -TWO_31, TWO_31));
      case FieldType::Uint32:
      case FieldType::Fixed32: return Integer<std::uint32_t>(f, d, 0, TWO_32);
      case FieldType::Int64:
      case FieldType::Sfixed64: return static_cast<std::uint64_t>(Signed64(f, d));
      case FieldType::Sint64: return ZigZagEncode64(Signed64(f, d));
      case FieldType::Uint64:
      case FieldType::Fixed64: return Unsigned64(f, d);
      default: Fail("%s is not a scalar type", FieldTypeName(f.type));
    }
  }

  [[gnu::noinline]] std::uint64_t EnumByName(const FieldInfo& f, int value) {
    if (f.enumType == nullptr) Fail("enum type %s is not loaded", f.typeName.c_str());
    std::size_t size = 0;
    const char* name = lua_tolstring(L, value, &size);
    // Fast path for small enums: a value name given by a script is the very
    // string object the module mirrored (see ModuleState::luaStrings).
    if (f.enumType->values.size() <= 32) {
      for (const EnumValue& v : f.enumType->values) {
        if (_luaStrings[v.nameId] == name) return static_cast<std::uint64_t>(static_cast<std::int64_t>(v.number));
      }
    }
    auto it = f.enumType->byName.find(std::string_view(name, size));
    if (it == f.enumType->byName.end()) Fail("\"%s\" is not a value of enum %s", name, f.typeName.c_str());
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(it->second));
  }

  lua_State* L;
  const MessageType& _root;
  const std::vector<const char*>& _luaStrings;
  WireWriter _writer;
  const int _strings;
  PathStep* _path = nullptr;
};

}  // namespace

std::string_view EncodeMessage(lua_State* L, ModuleState& state, const MessageType& type, int table) {
  lua_pushvalue(L, StringsUpvalue());
  TableEncoder encoder(L, state, type, lua_gettop(L));
  encoder.Message(type, table, 1);
  lua_pop(L, 1);
  return encoder.Bytes();
}

}  // namespace tessera::lua::pb
