// Protobuf wire format -> Lua table.
#include <algorithm>
#include <bit>

#include "lua/modules/pb/codec_lua.h"
#include "lua/modules/pb/wire_format.h"

namespace tessera::lua::pb {
namespace {

// arrayCounts entry of a field not seen in the current message.
constexpr std::int32_t UNSEEN = -1;

// Tells a packed block from a single value when the wire type is length-delimited. Strings, bytes
// and messages use that wire type for one value of their own, so they can never be packed.
bool IsPackable(FieldType type) {
  return type != FieldType::String && type != FieldType::Bytes && type != FieldType::Message &&
         type != FieldType::Group;
}

// Walks the wire bytes once and builds the result on the Lua stack. Message handles one message
// level and recurses through SingularMessage, MapEntry or PushValue. Slots are passed as absolute
// indices, so they stay valid while values are pushed above them. Message leaves the stack height
// as it found it, which its callers rely on.
class TableDecoder {
 public:
  TableDecoder(lua_State* L, ModuleState& state, const MessageType& root) : L(L), _state(state), _root(root) {}

  // Decodes the fields in `reader` into the table at slot `table`. A fresh
  // table is known to be empty; otherwise the message is merged into what
  // the table holds (a message field that occurs twice on the wire).
  void Message(const MessageType& type, WireReader reader, int table, bool fresh, int depth) {
    // The root message is depth 1, so with a limit of 100 the hundredth level still decodes and
    // the next one raises.
    if (depth > MAX_NESTING) Fail("messages nested deeper than %d levels", MAX_NESTING);
    // Reserved anew at every level, because Lua guarantees a C function only a small fixed number
    // of free slots and the recursion would outgrow them.
    if (!lua_checkstack(L, 12)) Fail("Lua stack exhausted");
    const std::size_t counts = _state.arrayCounts.size();
    // Nested messages share one vector as a stack of frames. If the outer type has 3 fields it
    // owns entries 0 to 2, and a nested type with 2 fields gets 3 and 4. Growth may move the
    // storage, so entries are addressed by index and no reference is kept across a nested call.
    _state.arrayCounts.resize(counts + type.fields.size(), UNSEEN);

    // One slot caches the array (or map) table of the repeated field last
    // appended to, since a repeated field's elements usually come together.
    lua_pushnil(L);
    const int cache = lua_gettop(L);
    int cachedField = -1;
    // This step lives in the C++ frame and links to the enclosing message's step, so an error can
    // report the whole path. It must be unlinked before the method returns.
    PathStep step{_path, nullptr, 0, 0};
    _path = &step;

    while (!reader.AtEnd()) {
      const std::size_t tagOffset = reader.Offset();
      std::uint64_t key = 0;
      if (!reader.ReadVarint(key)) Fail("truncated tag at byte %d", static_cast<int>(tagOffset));
      const auto number = static_cast<std::uint32_t>(key >> 3);
      const auto wire = static_cast<std::uint32_t>(key & 7);
      // The check uses the full 64-bit value, because the cast above drops high bits: a field
      // number of 2^32 + 1 would otherwise pass as field 1.
      if (number == 0 || key >> 3 > MAX_FIELD_NUMBER) {
        Fail("invalid field number at byte %d", static_cast<int>(tagOffset));
      }
      // A key of 18, for example, splits into field number 2 and wire type 2.
      const int index = type.FindByNumber(number);
      if (index < 0 || type.fields[static_cast<std::size_t>(index)].type == FieldType::Group) {
        if (!SkipField(reader, number, wire, MAX_NESTING - depth)) {
          Fail("malformed unknown field %d at byte %d", static_cast<int>(number), static_cast<int>(tagOffset));
        }
        continue;
      }
      const FieldInfo& f = type.fields[static_cast<std::size_t>(index)];
      step.field = &f;
      const std::size_t slot = counts + static_cast<std::size_t>(index);
      if (f.repeated) {
        // The table is looked up only when the repeated field changes. Interleaved fields still
        // decode correctly, at the price of one lookup per switch.
        if (cachedField != index) {
          ContainerFor(f, table, fresh, slot, cache, reader, key, wire);
          cachedField = index;
        }
        if (f.IsMap()) {
          ExpectWire(f, wire, WIRE_LENGTH_DELIMITED, tagOffset);
          // The wire type decides here, not the schema's packed flag, so packed and unpacked
          // pieces of one field can follow each other and append to the same array.
          MapEntry(f, reader, cache, depth);
        } else if (wire == WIRE_LENGTH_DELIMITED && IsPackable(f.type)) {
          Packed(f, reader, cache, slot);
        } else {
          ExpectWire(f, wire, f.wireType, tagOffset);
          // Set before the value is read, so that an error names the element being decoded: with 2
          // elements stored, the index is 3.
          step.index = _state.arrayCounts[slot] + 1;
          PushValue(f, reader, depth);
          // The count is read again through the slot, since PushValue may have decoded a nested
          // message and resized the vector.
          lua_rawseti(L, cache, ++_state.arrayCounts[slot]);
        }
      } else {
        ExpectWire(f, wire, f.wireType, tagOffset);
        if (f.oneofIndex >= 0) ClearOtherOneofMembers(type, f, table, counts);
        // The name goes on the stack before the value because lua_rawset expects the key below the
        // value. SingularMessage also uses this name to look up an existing table.
        PushName(f);
        if (f.type == FieldType::Message) {
          SingularMessage(f, reader, table, depth);
        } else {
          PushValue(f, reader, depth);
        }
        lua_rawset(L, table);
        // For a singular field the number has no meaning as a count; anything other than UNSEEN
        // tells FillAbsent that the field arrived.
        _state.arrayCounts[slot] = 0;
      }
      step.field = nullptr;
      step.index = 0;
    }
    lua_pop(L, 1);  // the cache slot
    FillAbsent(type, table, fresh, counts);
    // Drops this message's entries, so the parent's entries are the last ones again.
    _state.arrayCounts.resize(counts);
    _path = step.parent;
  }

 private:
  template <class... Args>
  [[noreturn]] void Fail(const char* format, Args... args) {
    RaiseCodecError(L, _path, "decode", _root, format, args...);
  }

  // Name ids start at 0 and Lua arrays at 1, so id 0 is found at index 1. Fetching the stored
  // string avoids creating it again for each field.
  void PushName(const FieldInfo& f) { lua_rawgeti(L, StringsUpvalue(), static_cast<int>(f.nameId) + 1); }

  void ExpectWire(const FieldInfo& f, std::uint32_t wire, std::uint32_t expected, std::size_t offset) {
    if (wire != expected) {
      Fail("wire type %d at byte %d does not fit a %s field (expected %d)", static_cast<int>(wire),
           static_cast<int>(offset), FieldTypeName(f.type), static_cast<int>(expected));
    }
  }

  // Puts the array/map table of repeated field `f` into slot `cache`,
  // creating it in `table` on first use, sized for the elements ahead.
  void ContainerFor(const FieldInfo& f, int table, bool fresh, std::size_t slot, int cache, const WireReader& reader,
                    std::uint64_t key, std::uint32_t wire) {
    // There are three cases: first seen in a table being merged into, where an existing container
    // is continued; first seen otherwise, where one is created; and seen before but no longer
    // cached, where it is fetched by name.
    if (_state.arrayCounts[slot] == UNSEEN) {
      if (!fresh) {
        PushName(f);
        lua_rawget(L, table);
        if (lua_istable(L, -1)) {
          // Appending goes on after the existing elements: with 3 present, the next is stored at
          // 4. For a map the length is not used as a position; it only marks the field as seen.
          _state.arrayCounts[slot] = static_cast<std::int32_t>(lua_objlen(L, -1));
          lua_replace(L, cache);
          return;
        }
        lua_pop(L, 1);
      }
      const int count = CountAhead(f, reader, key, wire);
      lua_createtable(L, f.isMap ? 0 : count, f.isMap ? count : 0);
      PushName(f);
      // The table is duplicated because lua_rawset consumes one reference, and the other must
      // remain for the cache slot.
      lua_pushvalue(L, -2);
      lua_rawset(L, table);
      _state.arrayCounts[slot] = 0;
    } else {
      PushName(f);
      lua_rawget(L, table);
    }
    lua_replace(L, cache);
  }

  // How many elements the value at `reader` (just after its tag) holds: the
  // values in a packed block, or the run of fields with the same tag that
  // starts here. Only a sizing hint; 0 when the bytes do not parse.
  static int CountAhead(const FieldInfo& f, WireReader reader, std::uint64_t key, std::uint32_t wire) {
    // Caps what a single hint can preallocate at 65536 entries. Longer arrays still decode, as Lua
    // grows the table when needed.
    constexpr int LIMIT = 1 << 16;
    if (wire == WIRE_LENGTH_DELIMITED && IsPackable(f.type)) {
      std::string_view block;
      if (!reader.ReadLengthDelimited(block)) return 0;
      // A block of 12 bytes holds 3 fixed32 values.
      if (f.wireType == WIRE_FIXED32) return static_cast<int>(std::min<std::size_t>(block.size() / 4, LIMIT));
      if (f.wireType == WIRE_FIXED64) return static_cast<int>(std::min<std::size_t>(block.size() / 8, LIMIT));
      int count = 0;
      // The last byte of a varint has its high bit clear, so counting such bytes counts values:
      // 0x96 0x01 0x05 gives 2.
      for (char c : block) count += (static_cast<unsigned char>(c) & 0x80) == 0;
      return std::min(count, LIMIT);
    }
    int count = 0;
    // The reader is a copy, so looking ahead does not move the caller's position. The first tag is
    // already consumed; each later one must equal it for the run to continue.
    while (count < LIMIT && SkipField(reader, static_cast<std::uint32_t>(key >> 3), wire, 0)) {
      ++count;
      std::uint64_t next = 0;
      if (reader.AtEnd() || !reader.ReadVarint(next) || next != key) break;
    }
    return count;
  }

  // Values are read from a reader limited to the block, so the last one cannot take bytes from the
  // next field. An empty block adds nothing, but the field still counts as seen. Depth 0 is passed
  // because packable types never nest.
  void Packed(const FieldInfo& f, WireReader& reader, int array, std::size_t slot) {
    const std::size_t offset = reader.Offset();
    std::string_view bytes;
    if (!reader.ReadLengthDelimited(bytes)) Fail("packed field length past the end of the input at byte %d", static_cast<int>(offset));
    WireReader packed = reader.Sub(bytes);
    while (!packed.AtEnd()) {
      PushValue(f, packed, 0);
      lua_rawseti(L, array, ++_state.arrayCounts[slot]);
    }
  }

  // Expects the field name on top of the stack and leaves the message table above it, ready for
  // the caller's lua_rawset. If the field already holds a table, that table is decoded into again:
  // {a=1} followed by a second occurrence with b=2 becomes {a=1, b=2}.
  void SingularMessage(const FieldInfo& f, WireReader& reader, int table, int depth) {
    const std::string_view bytes = LengthDelimited(f, reader);
    if (f.message == nullptr) Fail("message type %s is not loaded", f.typeName.c_str());
    lua_pushvalue(L, -1);
    lua_rawget(L, table);
    const bool merge = lua_istable(L, -1);
    if (!merge) {
      lua_pop(L, 1);
      lua_createtable(L, 0, static_cast<int>(f.message->fields.size()));
    }
    Message(*f.message, reader.Sub(bytes), lua_gettop(L), !merge, depth + 1);
  }

  // Builds the key and value in two adjacent slots, then stores them with one lua_rawset. Either
  // may come first, repeat or be absent within the entry. A later entry with the same key replaces
  // the earlier value, since each entry starts with an empty value slot.
  void MapEntry(const FieldInfo& f, WireReader& reader, int map, int depth) {
    const FieldInfo& keyField = f.message->fields[0];
    const FieldInfo& valueField = f.message->fields[1];
    WireReader entry = reader.Sub(LengthDelimited(f, reader));
    // The key starts as its default, so an entry without one still has a usable key. The value
    // starts as nil, which is how its absence is noticed after the loop.
    PushDefault(keyField);
    const int key = lua_gettop(L);
    lua_pushnil(L);
    const int value = key + 1;
    _path->keySlot = key;
    while (!entry.AtEnd()) {
      const std::size_t tagOffset = entry.Offset();
      std::uint64_t tag = 0;
      if (!entry.ReadVarint(tag)) Fail("truncated tag at byte %d", static_cast<int>(tagOffset));
      const auto number = static_cast<std::uint32_t>(tag >> 3);
      const auto wire = static_cast<std::uint32_t>(tag & 7);
      if (number == 1 || number == 2) {
        const FieldInfo& field = number == 1 ? keyField : valueField;
        ExpectWire(field, wire, field.wireType, tagOffset);
        if (field.type == FieldType::Message) {
          if (field.message == nullptr) Fail("message type %s is not loaded", field.typeName.c_str());
          const std::string_view bytes = LengthDelimited(field, entry);
          // Only a value message repeated inside this same entry is merged.
          const bool merge = lua_istable(L, value);
          if (!merge) {
            lua_createtable(L, 0, static_cast<int>(field.message->fields.size()));
            lua_replace(L, value);
          }
          Message(*field.message, entry.Sub(bytes), value, !merge, depth + 1);
        } else {
          PushValue(field, entry, depth);
          lua_replace(L, number == 1 ? key : value);
        }
      } else if (number == 0 || !SkipField(entry, number, wire, MAX_NESTING - depth)) {
        Fail("malformed map entry at byte %d", static_cast<int>(tagOffset));
      }
    }
    if (lua_isnil(L, value)) {
      if (valueField.type == FieldType::Message) {
        if (valueField.message == nullptr) Fail("message type %s is not loaded", valueField.typeName.c_str());
        lua_createtable(L, 0, static_cast<int>(valueField.message->fields.size()));
        lua_replace(L, value);
        // Decoding zero bytes gives an absent message value its defaults and applies the
        // required-field check, just as for an empty message on the wire.
        Message(*valueField.message, WireReader(nullptr, 0), value, true, depth + 1);
      } else {
        PushDefault(valueField);
        lua_replace(L, value);
      }
    }
    // Cleared first, because lua_rawset pops the key and the path would then refer to a slot that
    // no longer holds it.
    _path->keySlot = 0;
    lua_rawset(L, map);
  }

  // The result is a view into the input, not a copy, so the input must stay alive while it is
  // used.
  std::string_view LengthDelimited(const FieldInfo& f, WireReader& reader) {
    const std::size_t offset = reader.Offset();
    std::string_view bytes;
    if (!reader.ReadLengthDelimited(bytes)) {
      Fail("%s length past the end of the input at byte %d", FieldTypeName(f.type), static_cast<int>(offset));
    }
    return bytes;
  }

  [[noreturn]] void Truncated(const FieldInfo& f, std::size_t offset) {
    Fail("truncated or malformed %s value at byte %d", FieldTypeName(f.type), static_cast<int>(offset));
  }

  // The offset is taken before reading, so the error points to the start of the value. The two
  // fixed-width readers below do the same.
  std::uint64_t Varint(const FieldInfo& f, WireReader& reader) {
    const std::size_t offset = reader.Offset();
    std::uint64_t v = 0;
    if (!reader.ReadVarint(v)) Truncated(f, offset);
    return v;
  }

  std::uint32_t Fixed32(const FieldInfo& f, WireReader& reader) {
    const std::size_t offset = reader.Offset();
    std::uint32_t v = 0;
    if (!reader.ReadFixed32(v)) Truncated(f, offset);
    return v;
  }

  std::uint64_t Fixed64(const FieldInfo& f, WireReader& reader) {
    const std::size_t offset = reader.Offset();
    std::uint64_t v = 0;
    if (!reader.ReadFixed64(v)) Truncated(f, offset);
    return v;
  }

  // Reads one value of f's type (the tag already read) and pushes it.
  void PushValue(const FieldInfo& f, WireReader& reader, int depth) {
    switch (f.type) {
      case FieldType::Double: lua_pushnumber(L, std::bit_cast<double>(Fixed64(f, reader))); return;
      case FieldType::Float: lua_pushnumber(L, std::bit_cast<float>(Fixed32(f, reader))); return;
      case FieldType::Int64: lua_pushnumber(L, static_cast<double>(static_cast<std::int64_t>(Varint(f, reader)))); return;
      case FieldType::Uint64: lua_pushnumber(L, static_cast<double>(Varint(f, reader))); return;
      // Negative int32 values travel sign-extended to 64 bits; keeping the low 32 bits restores
      // them, so a varint of all ones becomes -1.
      case FieldType::Int32: lua_pushnumber(L, static_cast<std::int32_t>(Varint(f, reader))); return;
      case FieldType::Fixed64: lua_pushnumber(L, static_cast<double>(Fixed64(f, reader))); return;
      case FieldType::Fixed32: lua_pushnumber(L, Fixed32(f, reader)); return;
      case FieldType::Bool: lua_pushboolean(L, Varint(f, reader) != 0); return;
      case FieldType::Uint32: lua_pushnumber(L, static_cast<std::uint32_t>(Varint(f, reader))); return;
      case FieldType::Enum: PushEnum(f, static_cast<std::int32_t>(Varint(f, reader))); return;
      case FieldType::Sfixed32: lua_pushnumber(L, static_cast<std::int32_t>(Fixed32(f, reader))); return;
      case FieldType::Sfixed64:
        lua_pushnumber(L, static_cast<double>(static_cast<std::int64_t>(Fixed64(f, reader))));
        return;
      // ZigZag maps small magnitudes to small varints: 1 decodes to -1, 2 to 1 and 3 to -2.
      case FieldType::Sint32: lua_pushnumber(L, ZigZagDecode32(static_cast<std::uint32_t>(Varint(f, reader)))); return;
      case FieldType::Sint64: lua_pushnumber(L, static_cast<double>(ZigZagDecode64(Varint(f, reader)))); return;
      case FieldType::String:
      case FieldType::Bytes: {
        const std::string_view bytes = LengthDelimited(f, reader);
        lua_pushlstring(L, bytes.data(), bytes.size());
        return;
      }
      case FieldType::Message: {
        const std::string_view bytes = LengthDelimited(f, reader);
        if (f.message == nullptr) Fail("message type %s is not loaded", f.typeName.c_str());
        lua_createtable(L, 0, static_cast<int>(f.message->fields.size()));
        // Always a fresh table, because this case serves elements of repeated fields; singular
        // fields and map values, which may merge, create their tables elsewhere.
        Message(*f.message, reader.Sub(bytes), lua_gettop(L), true, depth + 1);
        return;
      }
      case FieldType::Group: Fail("group fields are not supported");
    }
  }

  // Falls back to the number when the enum type is not loaded or has no name for it, so unknown
  // values are kept.
  void PushEnum(const FieldInfo& f, std::int32_t number) {
    if (f.enumType != nullptr) {
      auto it = f.enumType->nameIdByNumber.find(number);
      if (it != f.enumType->nameIdByNumber.end()) {
        lua_rawgeti(L, StringsUpvalue(), static_cast<int>(it->second) + 1);
        return;
      }
    }
    lua_pushnumber(L, number);
  }

  void PushDefault(const FieldInfo& f) {
    if (f.repeated) {
      // A new table each time, so that decoded messages never share a default container.
      lua_newtable(L);
      return;
    }
    switch (f.type) {
      case FieldType::Bool: lua_pushboolean(L, f.defaultBool); return;
      case FieldType::String:
      case FieldType::Bytes: lua_rawgeti(L, StringsUpvalue(), static_cast<int>(f.defaultTextId) + 1); return;
      case FieldType::Enum: PushEnum(f, f.defaultEnum); return;
      case FieldType::Message:
      case FieldType::Group: lua_pushnil(L); return;
      default: lua_pushnumber(L, f.defaultNumber); return;
    }
  }

  // A oneof member arrived: the other members of its oneof are cleared.
  void ClearOtherOneofMembers(const MessageType& type, const FieldInfo& f, int table, std::size_t counts) {
    // The arriving member itself is left alone, so a message member that repeats can merge. With
    // a, b, a on the wire, b clears the first a, and the second a starts from nothing.
    for (std::uint32_t index : type.oneofs[static_cast<std::size_t>(f.oneofIndex)].fieldIndices) {
      const FieldInfo& member = type.fields[index];
      if (&member == &f) continue;
      PushName(member);
      lua_pushnil(L);
      lua_rawset(L, table);
      _state.arrayCounts[counts + index] = UNSEEN;
    }
  }

  // Gives every field absent from the input its default (see pb_lua.h) and
  // checks required fields.
  void FillAbsent(const MessageType& type, int table, bool fresh, std::size_t counts) {
    for (std::size_t i = 0; i < type.fields.size(); ++i) {
      const FieldInfo& f = type.fields[i];
      if (_state.arrayCounts[counts + i] != UNSEEN || f.oneofIndex >= 0 || f.type == FieldType::Group) continue;
      // When merging, a value from an earlier occurrence must survive: if the first set a to 5 and
      // the second omits a, the default must not overwrite the 5.
      if (!fresh) {
        PushName(f);
        lua_rawget(L, table);
        const bool present = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (present) continue;
      }
      if (f.required) {
        // The decoding loop has already cleared the step's field, so it is set again for the error
        // path.
        _path->field = &f;
        Fail("required field is missing");
      }
      if (f.type == FieldType::Message && !f.repeated) continue;
      PushName(f);
      PushDefault(f);
      lua_rawset(L, table);
    }
  }

  lua_State* L;
  ModuleState& _state;
  const MessageType& _root;
  PathStep* _path = nullptr;
};

}  // namespace

// Leaves the decoded table on top of the stack. The counts are cleared first because a decode that
// raised an error never reached the resize that removes its entries.
void DecodeMessage(lua_State* L, ModuleState& state, const MessageType& type, const char* bytes, std::size_t size) {
  state.arrayCounts.clear();
  lua_createtable(L, 0, static_cast<int>(type.fields.size()));
  TableDecoder(L, state, type).Message(type, WireReader(bytes, size), lua_gettop(L), true, 1);
}

}  // namespace tessera::lua::pb
