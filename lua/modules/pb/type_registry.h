// The registry of protobuf message and enum types that the scripts' codec
// works from, filled from descriptor sets written by
// `protoc --descriptor_set_out` (with or without `--include_imports`).
//
// Types are keyed by their fully qualified name without the leading dot
// ("game.LoginReply", "game.LoginReply.Item"). Loading a type whose name is
// already known replaces its definition in place, so loading the same set
// twice is harmless and pointers handed out earlier stay valid for the
// registry's lifetime. A field whose message or enum type is not loaded
// yet (a set written without `--include_imports`) is resolved by a later
// load; until then `FieldInfo::message`/`enumType` is null.
//
// Every name the codec pushes into Lua (field names, enum value names, text
// defaults) is interned in `Strings()`; ids only grow, so a binding can mirror
// the pool incrementally.
//
// Not thread-safe; one registry belongs to one Lua state.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessera::lua::pb {

// Values of FieldDescriptorProto.Type.
enum class FieldType : std::uint8_t {
  Double = 1, Float = 2, Int64 = 3, Uint64 = 4, Int32 = 5, Fixed64 = 6, Fixed32 = 7, Bool = 8,
  String = 9, Group = 10, Message = 11, Bytes = 12, Uint32 = 13, Enum = 14, Sfixed32 = 15,
  Sfixed64 = 16, Sint32 = 17, Sint64 = 18,
};

const char* FieldTypeName(FieldType type);

// The wire type a singular value of `type` is written with (0, 1, 2, 3 or 5).
std::uint32_t WireTypeOf(FieldType type);

struct EnumType;
struct MessageType;

struct FieldInfo {
  std::string name;
  std::uint32_t nameId = 0;
  std::uint32_t number = 0;
  FieldType type = FieldType::Int32;
  std::uint8_t wireType = 0;  // WireTypeOf(type), the wire type of one value
  bool isMap = false;         // a repeated map entry message (set once the entry type is resolved)
  bool repeated = false;
  bool required = false;
  // Repeated scalars written as one packed block (proto3 default, or [packed=true]).
  bool packed = false;
  // Whether a zero/empty singular value is still written: false only for
  // proto3 plain scalars (implicit presence).
  bool explicitPresence = true;
  std::int32_t oneofIndex = -1;  // index into MessageType::oneofs; -1 when none (proto3 `optional` too)
  std::string typeName;          // message or enum type, without leading dot
  const MessageType* message = nullptr;
  const EnumType* enumType = nullptr;

  // Default for an absent singular scalar after decoding: the proto2
  // [default=...] when declared, else 0/false/""/the enum's first value.
  bool hasDeclaredDefault = false;
  std::string declaredDefault;  // as written in the descriptor (C-escaped for bytes)
  double defaultNumber = 0;    // numeric types; int64 defaults rounded to double
  bool defaultBool = false;
  std::uint32_t defaultTextId = 0;  // string/bytes: id in Strings() (id 0 is "")
  std::int32_t defaultEnum = 0;     // enum: declared default's number

  bool IsMap() const { return isMap; }
};

struct Oneof {
  std::string name;
  std::vector<std::uint32_t> fieldIndices;  // into MessageType::fields, in declaration order
};

struct MessageType {
  std::string fullName;
  bool mapEntry = false;
  bool proto3 = false;
  std::vector<FieldInfo> fields;  // sorted by field number (the order they are written in)
  std::vector<Oneof> oneofs;

  // Index into `fields` of the field with `number`, or -1.
  int FindByNumber(std::uint32_t number) const {
    if (number < denseIndex.size()) return denseIndex[number];
    auto it = sparseIndex.find(number);
    return it == sparseIndex.end() ? -1 : it->second;
  }
  const FieldInfo* FindByName(std::string_view name) const;

  std::vector<int> denseIndex;  // by number, for numbers up to a small bound
  std::unordered_map<std::uint32_t, int> sparseIndex;
};

struct EnumValue {
  std::string name;
  std::uint32_t nameId = 0;
  std::int32_t number = 0;
};

// Hashes std::string and std::string_view alike, so maps keyed by std::string
// can be searched with a view without building a string.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

struct EnumType {
  std::string fullName;
  std::vector<EnumValue> values;  // declaration order; values[0] is the default
  std::unordered_map<std::string, std::int32_t, TextHash, std::equal_to<>> byName;
  std::unordered_map<std::int32_t, std::uint32_t> nameIdByNumber;  // first name declared for a number
};

class TypeRegistry {
 public:
  TypeRegistry();

  // Registers every message and enum of a serialized FileDescriptorSet.
  // On error (malformed bytes, invalid definitions) returns the message and
  // leaves the registry unchanged.
  std::optional<std::string> Load(std::string_view descriptorSet);

  // Lookups accept names with or without the leading ".".
  const MessageType* FindMessage(std::string_view name) const;
  const EnumType* FindEnum(std::string_view name) const;

  std::vector<std::string> MessageNames() const;  // sorted
  std::vector<std::string> EnumNames() const;     // sorted

  const std::vector<std::string>& Strings() const { return _strings; }

 private:
  std::uint32_t Intern(std::string_view text);
  void ResolveAll();

  std::map<std::string, std::unique_ptr<MessageType>, std::less<>> _messages;
  std::map<std::string, std::unique_ptr<EnumType>, std::less<>> _enums;
  std::vector<std::string> _strings;
  std::unordered_map<std::string, std::uint32_t> _stringIds;
};

}  // namespace tessera::lua::pb
