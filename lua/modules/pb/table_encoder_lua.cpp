// Lua table -> protobuf wire format.
#include <bit>
#include <cmath>
#include <limits>

#include "lua/modules/pb/codec_lua.h"
#include "lua/modules/pb/wire_format.h"

namespace tessera::lua::pb {
namespace {

constexpr double TWO_31 = 2147483648.0;
constexpr double TWO_32 = 4294967296.0;
constexpr double TWO_63 = 9223372036854775808.0;
constexpr double TWO_64 = 18446744073709551616.0;

class TableEncoder {
 public:
  TableEncoder(lua_State* L, ModuleState& state, const MessageType& root)
      : L(L), _state(state), _root(root), _out(state.buffer) {}

  void Message(const MessageType& type, int table, int depth) {
    if (depth > MAX_NESTING) Fail("nesting deeper than %d levels (does a table contain itself?)", MAX_NESTING);
    if (!lua_checkstack(L, 8)) Fail("Lua stack exhausted");
    for (const FieldInfo& f : type.fields) {
      PushName(f);
      lua_rawget(L, table);
      const int value = lua_gettop(L);
      if (lua_isnil(L, value)) {
        if (f.required) {
          Enter(f);
          Fail("required field is missing");
        }
      } else if (f.oneofIndex < 0 || !LaterOneofMemberSet(type, f, table)) {
        Enter(f);
        Field(f, value, depth);
        _state.path.pop_back();
      }
      lua_pop(L, 1);
    }
  }

 private:
  template <class... Args>
  [[noreturn]] void Fail(const char* format, Args... args) {
    RaiseCodecError(L, _state, "encode", _root, format, args...);
  }

  [[noreturn]] void Expected(const char* what, int value) {
    Fail("%s expected, got %s", what, luaL_typename(L, value));
  }

  void Enter(const FieldInfo& f) { _state.path.push_back(PathStep{&f, 0, 0}); }

  void PushName(const FieldInfo& f) { lua_rawgeti(L, StringsUpvalue(), static_cast<int>(f.nameId) + 1); }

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
      PushName(member);
      lua_rawget(L, table);
      const bool set = !lua_isnil(L, -1);
      lua_pop(L, 1);
      if (set) return true;
    }
    return false;
  }

  void Field(const FieldInfo& f, int value, int depth) {
    if (f.type == FieldType::Group) Fail("group fields are not supported");
    if (f.IsMap()) {
      Map(f, value, depth);
    } else if (f.repeated) {
      Repeated(f, value, depth);
    } else {
      Value(f, value, depth, !f.explicitPresence);
    }
  }

  void Repeated(const FieldInfo& f, int array, int depth) {
    if (!lua_istable(L, array)) Expected("table (array)", array);
    const auto count = static_cast<std::int64_t>(lua_objlen(L, array));
    if (count == 0) return;
    const std::size_t step = _state.path.size() - 1;  // indices: nested values may grow the path
    if (f.packed) {
      const std::uint32_t wire = WireTypeOf(f.type);
      WireWriter writer(_out);
      writer.WriteTag(f.number, WireType::LengthDelimited);
      const std::size_t start = writer.BeginBlock();
      for (std::int64_t i = 1; i <= count; ++i) {
        _state.path[step].index = i;
        lua_rawgeti(L, array, static_cast<int>(i));
        WriteRaw(wire, ScalarBits(f, lua_gettop(L)));
        lua_pop(L, 1);
      }
      writer.EndBlock(start);
    } else {
      for (std::int64_t i = 1; i <= count; ++i) {
        _state.path[step].index = i;
        lua_rawgeti(L, array, static_cast<int>(i));
        if (lua_isnil(L, -1)) Fail("array element is nil");
        Value(f, lua_gettop(L), depth, false);
        lua_pop(L, 1);
      }
    }
    _state.path[step].index = 0;
  }

  void Map(const FieldInfo& f, int map, int depth) {
    if (!lua_istable(L, map)) Expected("table (map)", map);
    const FieldInfo& keyField = f.message->fields[0];
    const FieldInfo& valueField = f.message->fields[1];
    WireWriter writer(_out);
    const std::size_t step = _state.path.size() - 1;
    lua_pushnil(L);
    while (lua_next(L, map) != 0) {
      const int value = lua_gettop(L);
      _state.path[step].keySlot = value - 1;
      writer.WriteTag(f.number, WireType::LengthDelimited);
      const std::size_t start = writer.BeginBlock();
      Value(keyField, value - 1, depth, false);
      Value(valueField, value, depth, false);
      writer.EndBlock(start);
      lua_pop(L, 1);
    }
    _state.path[step].keySlot = 0;
  }

  // Writes one tagged value; with skipDefault a zero/false/"" value is left out.
  void Value(const FieldInfo& f, int value, int depth, bool skipDefault) {
    WireWriter writer(_out);
    switch (f.type) {
      case FieldType::String:
      case FieldType::Bytes: {
        if (lua_type(L, value) != LUA_TSTRING) Expected("string", value);
        std::size_t size = 0;
        const char* text = lua_tolstring(L, value, &size);
        if (size == 0 && skipDefault) return;
        writer.WriteTag(f.number, WireType::LengthDelimited);
        writer.WriteBytes(text, size);
        return;
      }
      case FieldType::Message: {
        if (f.message == nullptr) Fail("message type %s is not loaded", f.typeName.c_str());
        if (!lua_istable(L, value)) Expected("table", value);
        writer.WriteTag(f.number, WireType::LengthDelimited);
        const std::size_t start = writer.BeginBlock();
        Message(*f.message, value, depth + 1);
        writer.EndBlock(start);
        return;
      }
      case FieldType::Group: Fail("group fields are not supported");
      default: {
        const std::uint64_t bits = ScalarBits(f, value);
        if (bits == 0 && skipDefault) return;
        const std::uint32_t wire = WireTypeOf(f.type);
        writer.WriteTag(f.number, static_cast<WireType>(wire));
        WriteRaw(wire, bits);
        return;
      }
    }
  }

  void WriteRaw(std::uint32_t wire, std::uint64_t bits) {
    WireWriter writer(_out);
    switch (wire) {
      case 0: writer.WriteVarint(bits); break;
      case 1: writer.WriteFixed64(bits); break;
      default: writer.WriteFixed32(static_cast<std::uint32_t>(bits)); break;
    }
  }

  double Number(int value, const char* what) {
    if (lua_type(L, value) != LUA_TNUMBER) Expected(what, value);
    return lua_tonumber(L, value);
  }

  // An integral number in [low, highExclusive).
  double Integer(int value, const char* what, double low, double highExclusive) {
    const double d = Number(value, what);
    if (!(d >= low && d < highExclusive)) Fail("%f is out of range for %s", d, what);
    if (d != std::floor(d)) Fail("%f is not an integer (%s)", d, what);
    return d;
  }

  // 64-bit integers. The largest values do not exist as doubles: they decode
  // to 2^63 or 2^64, which are therefore taken back as the maximum.
  std::int64_t Signed64(int value, const char* what) {
    if (lua_type(L, value) == LUA_TNUMBER && lua_tonumber(L, value) == TWO_63) {
      return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(Integer(value, what, -TWO_63, TWO_63));
  }

  std::uint64_t Unsigned64(int value, const char* what) {
    if (lua_type(L, value) == LUA_TNUMBER && lua_tonumber(L, value) == TWO_64) {
      return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(Integer(value, what, 0, TWO_64));
  }

  // The bits a scalar value is written with: the varint value, or the
  // fixed32/fixed64 bit pattern.
  std::uint64_t ScalarBits(const FieldInfo& f, int value) {
    const char* what = FieldTypeName(f.type);
    switch (f.type) {
      case FieldType::Double: return std::bit_cast<std::uint64_t>(Number(value, what));
      case FieldType::Float: {
        const double d = Number(value, what);
        constexpr double MAX = std::numeric_limits<float>::max();
        // Finite values beyond float's range become infinities, as a cast would on IEEE hardware.
        const float v = d > MAX ? std::numeric_limits<float>::infinity()
                        : d < -MAX ? -std::numeric_limits<float>::infinity()
                                   : static_cast<float>(d);
        return std::bit_cast<std::uint32_t>(v);
      }
      case FieldType::Int32:
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(Integer(value, what, -TWO_31, TWO_31)));
      case FieldType::Sfixed32:
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(Integer(value, what, -TWO_31, TWO_31)));
      case FieldType::Sint32:
        return ZigZagEncode32(static_cast<std::int32_t>(Integer(value, what, -TWO_31, TWO_31)));
      case FieldType::Uint32:
      case FieldType::Fixed32: return static_cast<std::uint64_t>(Integer(value, what, 0, TWO_32));
      case FieldType::Int64:
      case FieldType::Sfixed64: return static_cast<std::uint64_t>(Signed64(value, what));
      case FieldType::Sint64: return ZigZagEncode64(Signed64(value, what));
      case FieldType::Uint64:
      case FieldType::Fixed64: return Unsigned64(value, what);
      case FieldType::Bool:
        if (lua_type(L, value) != LUA_TBOOLEAN) Expected("boolean", value);
        return lua_toboolean(L, value) ? 1 : 0;
      case FieldType::Enum: return EnumBits(f, value);
      default: Fail("%s is not a scalar type", what);
    }
  }

  std::uint64_t EnumBits(const FieldInfo& f, int value) {
    if (lua_type(L, value) == LUA_TSTRING) {
      if (f.enumType == nullptr) Fail("enum type %s is not loaded", f.typeName.c_str());
      std::size_t size = 0;
      const char* name = lua_tolstring(L, value, &size);
      auto it = f.enumType->byName.find(std::string_view(name, size));
      if (it == f.enumType->byName.end()) Fail("\"%s\" is not a value of enum %s", name, f.typeName.c_str());
      return static_cast<std::uint64_t>(static_cast<std::int64_t>(it->second));
    }
    if (lua_type(L, value) != LUA_TNUMBER) Expected("enum value name or number", value);
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(Integer(value, "enum", -TWO_31, TWO_31)));
  }

  lua_State* L;
  ModuleState& _state;
  const MessageType& _root;
  std::string& _out;
};

}  // namespace

void EncodeMessage(lua_State* L, ModuleState& state, const MessageType& type, int table) {
  state.buffer.clear();
  state.path.clear();
  TableEncoder(L, state, type).Message(type, table, 1);
}

}  // namespace tessera::lua::pb
