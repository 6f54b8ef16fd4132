/*
 * Turns a serialized descriptor set into linked message, field and enum types that can be looked
 * up by name. Load works in two phases: the set is parsed, converted and checked in a private
 * Stager, and only when that has succeeded are names interned and types moved into the registry,
 * so a rejected set changes nothing. ResolveAll then connects fields to their message and enum
 * types by name, across everything loaded so far. A type loaded again is overwritten inside its
 * existing object, which keeps pointers to the type valid, but not pointers to its old fields.
 */
#include "lua/modules/pb/type_registry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "lua/modules/pb/descriptor_set.h"
#include "lua/modules/pb/wire_format.h"

namespace tessera::lua::pb {
namespace {

// Field numbers below this bound are found through a direct index.
constexpr std::uint32_t DENSE_INDEX_LIMIT = 1024;

// Descriptors write resolved type names with a leading dot, while the registry's keys have none.
// Only one dot is removed.
std::string_view WithoutDot(std::string_view name) {
  return !name.empty() && name.front() == '.' ? name.substr(1) : name;
}

// Tells which types may be packed when repeated. Enums count as scalars here because they travel
// as varints.
bool IsScalar(FieldType type) {
  return type != FieldType::String && type != FieldType::Bytes && type != FieldType::Message &&
         type != FieldType::Group;
}

// Accepts the text only if all of it is a number that fits T. "1.5" stops at the dot and fails the
// end check, "4294967296" is out of range for a uint32, and an empty text is no number at all.
template <class T>
bool ParseInteger(std::string_view text, T& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc{} && end == text.data() + text.size();
}

bool ParseFloating(std::string_view text, double& out) {
  // The spellings protoc uses for non-finite defaults are matched exactly before the general
  // number parser runs.
  if (text == "inf") {
    out = std::numeric_limits<double>::infinity();
    return true;
  }
  if (text == "-inf") {
    out = -std::numeric_limits<double>::infinity();
    return true;
  }
  if (text == "nan") {
    out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc{} && end == text.data() + text.size();
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes the C escaping protoc applies to `bytes` defaults (\n, \\, \ooo, \xhh).
bool UnescapeBytes(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    // Steps onto the character after the backslash. A backslash at the very end escapes nothing,
    // so the text is malformed.
    if (++i == text.size()) return false;
    const char c = text[i];
    switch (c) {
      case 'a': out.push_back('\a'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'v': out.push_back('\v'); break;
      case '\\': case '\'': case '"': case '?': out.push_back(c); break;
      case 'x': {
        int value = 0;
        int digits = 0;
        // Takes at most two hex digits, so \x414 gives the byte 0x41 followed by a plain '4'. The
        // bound on `i + 1` keeps the look-ahead inside the text.
        while (digits < 2 && i + 1 < text.size() && HexDigit(text[i + 1]) >= 0) {
          value = value * 16 + HexDigit(text[++i]);
          ++digits;
        }
        if (digits == 0) return false;
        out.push_back(static_cast<char>(value));
        break;
      }
      default: {
        if (c < '0' || c > '7') return false;
        int value = c - '0';
        // The first octal digit is already in `value`, so at most two more are read. \101 goes 1,
        // 8, 65, which is 'A'.
        for (int digits = 1; digits < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7'; ++digits) {
          value = value * 8 + (text[++i] - '0');
        }
        out.push_back(static_cast<char>(value));
        break;
      }
    }
  }
  return true;
}

// Parses a proto2 [default=...] of a non-enum field. Enum defaults are names,
// resolved once the enum is known. Text defaults are kept in `text`.
bool ParseDefault(FieldInfo& field, const std::string& value, std::string& text) {
  // Integers are parsed at the field's own width, so an out-of-range default is refused before it
  // is widened to a double. A false return becomes the "invalid default value" error in
  // ConvertField.
  switch (field.type) {
    case FieldType::Int32: case FieldType::Sint32: case FieldType::Sfixed32: {
      std::int32_t v = 0;
      if (!ParseInteger(value, v)) return false;
      field.defaultNumber = v;
      return true;
    }
    case FieldType::Int64: case FieldType::Sint64: case FieldType::Sfixed64: {
      std::int64_t v = 0;
      if (!ParseInteger(value, v)) return false;
      // Above 2^53 a double can't hold every integer, so a large default may be rounded here. The
      // exact text remains in `declaredDefault`.
      field.defaultNumber = static_cast<double>(v);
      return true;
    }
    case FieldType::Uint32: case FieldType::Fixed32: {
      std::uint32_t v = 0;
      if (!ParseInteger(value, v)) return false;
      field.defaultNumber = v;
      return true;
    }
    case FieldType::Uint64: case FieldType::Fixed64: {
      std::uint64_t v = 0;
      if (!ParseInteger(value, v)) return false;
      field.defaultNumber = static_cast<double>(v);
      return true;
    }
    case FieldType::Double: case FieldType::Float:
      return ParseFloating(value, field.defaultNumber);
    case FieldType::Bool:
      if (value != "true" && value != "false") return false;
      field.defaultBool = value == "true";
      return true;
    case FieldType::String: text = value; return true;
    case FieldType::Bytes: return UnescapeBytes(value, text);
    // The name is accepted unchecked, since its enum may come from another file. ResolveAll looks
    // it up later through `declaredDefault`.
    case FieldType::Enum: text = value; return true;
    case FieldType::Message: case FieldType::Group: return false;
  }
  return false;
}

// A map entry as protoc writes one: key 1 of an integral, bool or string
// type (never NaN or nil as a Lua key) and value 2. Anything else marked
// map_entry is treated as a plain repeated message.
bool IsMapEntry(const MessageType& entry) {
  // Fields are sorted by number when a message is staged, so positions 0 and 1 must hold numbers 1
  // and 2 whatever order they were declared in.
  if (!entry.mapEntry || entry.fields.size() != 2 || entry.fields[0].number != 1 || entry.fields[1].number != 2) {
    return false;
  }
  const FieldType key = entry.fields[0].type;
  return !entry.fields[0].repeated && !entry.fields[1].repeated && key != FieldType::Double &&
         key != FieldType::Float && key != FieldType::Bytes && key != FieldType::Message && key != FieldType::Enum &&
         key != FieldType::Group;
}

// A message converted from its descriptor, before its names are interned.
struct StagedMessage {
  std::unique_ptr<MessageType> type;
  // An entry is empty when its field has no text default. Load interns these texts by the same
  // index as the field.
  std::vector<std::string> defaultTexts;  // per field, parallel to type->fields
};

// Collects the converted types of all files in a set. The first failure stops the work and is left
// in `error`; whatever was staged until then is thrown away with the object, because Load touches
// the registry only after every file has passed.
class Stager {
 public:
  std::vector<StagedMessage> messages;
  std::vector<std::unique_ptr<EnumType>> enums;
  std::optional<std::string> error;

  bool AddFile(const FileProto& file) {
    // An empty syntax is accepted and treated as proto2, which is what a descriptor without the
    // entry means.
    if (!file.syntax.empty() && file.syntax != "proto2" && file.syntax != "proto3") {
      return Fail("file \"" + file.name + "\": unsupported syntax \"" + file.syntax + "\"");
    }
    const bool proto3 = file.syntax == "proto3";
    const std::string prefix = file.package.empty() ? "" : file.package + ".";
    for (const EnumProto& e : file.enumTypes) {
      if (!AddEnum(prefix, e)) return false;
    }
    for (const MessageProto& m : file.messageTypes) {
      if (!AddMessage(prefix, m, proto3)) return false;
    }
    return true;
  }

 private:
  // Always returns false, so a check can record its message and leave in one statement.
  bool Fail(std::string message) {
    error = std::move(message);
    return false;
  }

  bool AddEnum(const std::string& prefix, const EnumProto& proto) {
    auto type = std::make_unique<EnumType>();
    type->fullName = prefix + proto.name;
    // ResolveAll takes the first value as the default of an enum field, so an enum must have at
    // least one.
    if (proto.values.empty()) return Fail("enum " + type->fullName + " has no values");
    for (const EnumValueProto& v : proto.values) {
      // The name id stays 0 until Load interns the name, since staging must not touch the
      // registry's string table.
      type->values.push_back(EnumValue{v.name, 0, v.number});
      type->byName.emplace(v.name, v.number);
    }
    enums.push_back(std::move(type));
    return true;
  }

  // Stages a message, then its nested enums and messages, with the full name as the prefix.
  // Package "pbtest" and message Outer give "pbtest.Outer", and a nested Inner becomes
  // "pbtest.Outer.Inner".
  bool AddMessage(const std::string& prefix, const MessageProto& proto, bool proto3) {
    StagedMessage staged;
    staged.type = std::make_unique<MessageType>();
    MessageType& type = *staged.type;
    type.fullName = prefix + proto.name;
    type.mapEntry = proto.mapEntry;
    type.proto3 = proto3;
    // The oneofs must exist before the fields are converted, because ConvertField checks each
    // oneof index against this list.
    for (const std::string& name : proto.oneofNames) type.oneofs.push_back(Oneof{name, {}});

    // Each field is paired with its default text so that sorting can't separate the two.
    std::vector<std::pair<FieldInfo, std::string>> fields;
    for (const FieldProto& f : proto.fields) {
      auto& [field, text] = fields.emplace_back();
      if (!ConvertField(type, f, proto3, field, text)) return false;
    }
    // Sorting by number puts duplicates next to each other, so comparing neighbours below finds
    // them all.
    std::sort(fields.begin(), fields.end(),
              [](const auto& a, const auto& b) { return a.first.number < b.first.number; });
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0 && fields[i].first.number == fields[i - 1].first.number) {
        return Fail("message " + type.fullName + " uses field number " + std::to_string(fields[i].first.number) +
                    " twice");
      }
      // Membership is recorded only after sorting, when `i` is the field's final position in
      // `type.fields`.
      if (fields[i].first.oneofIndex >= 0) {
        type.oneofs[static_cast<std::size_t>(fields[i].first.oneofIndex)].fieldIndices.push_back(
            static_cast<std::uint32_t>(i));
      }
      type.fields.push_back(std::move(fields[i].first));
      staged.defaultTexts.push_back(std::move(fields[i].second));
    }
    // Oneof members keep declaration order (the order the encoder's rule uses).
    for (Oneof& oneof : type.oneofs) {
      // For a oneof that declares b = 5 before a = 3, the sorted fields are a at 0 and b at 1. The
      // list starts as {0, 1} and becomes {1, 0}, with b first again.
      std::sort(oneof.fieldIndices.begin(), oneof.fieldIndices.end(), [&](std::uint32_t a, std::uint32_t b) {
        return DeclarationIndex(proto, type.fields[a].number) < DeclarationIndex(proto, type.fields[b].number);
      });
    }
    BuildIndex(type);
    // Moving `staged` hands over the pointer and not the message object, so the reference `type`
    // is still good for the prefix below.
    messages.push_back(std::move(staged));

    const std::string nestedPrefix = type.fullName + ".";
    for (const EnumProto& e : proto.enumTypes) {
      if (!AddEnum(nestedPrefix, e)) return false;
    }
    for (const MessageProto& m : proto.nestedTypes) {
      if (!AddMessage(nestedPrefix, m, proto3)) return false;
    }
    return true;
  }

  // Finds a field's place in the descriptor by its number, which is unique by the time the sort
  // above uses it.
  static std::size_t DeclarationIndex(const MessageProto& proto, std::uint32_t number) {
    for (std::size_t i = 0; i < proto.fields.size(); ++i) {
      if (static_cast<std::uint32_t>(proto.fields[i].number) == number) return i;
    }
    return proto.fields.size();
  }

  // Checks one field descriptor and fills in `field`, with a string, bytes or enum default going
  // to `text`. Numbers are range-checked before they are cast, so the casts below can't produce a
  // value outside the enum or a wrapped field number.
  bool ConvertField(const MessageType& owner, const FieldProto& f, bool proto3, FieldInfo& field, std::string& text) {
    const std::string where = "field " + owner.fullName + "." + f.name;
    if (f.name.empty()) return Fail("a field of message " + owner.fullName + " has no name");
    if (f.number <= 0 || static_cast<std::uint32_t>(f.number) > MAX_FIELD_NUMBER) return Fail(where + ": invalid field number");
    if (f.type < 1 || f.type > 18) return Fail(where + ": invalid type " + std::to_string(f.type));
    // Label 2 means required and 3 repeated. Both 0 and 1 pass as a plain singular field.
    if (f.label < 0 || f.label > 3) return Fail(where + ": invalid label " + std::to_string(f.label));
    field.name = f.name;
    field.number = static_cast<std::uint32_t>(f.number);
    field.type = static_cast<FieldType>(f.type);
    field.wireType = static_cast<std::uint8_t>(WireTypeOf(field.type));
    field.repeated = f.label == 3;
    field.required = f.label == 2;
    const bool needsTypeName =
        field.type == FieldType::Message || field.type == FieldType::Enum || field.type == FieldType::Group;
    if (needsTypeName) {
      if (f.typeName.empty()) return Fail(where + ": no type name");
      // Only the name is stored here. The type may be defined later in this set or in a set not
      // loaded yet, so a missing one is not an error.
      field.typeName = std::string(WithoutDot(f.typeName));
    }
    // A proto3 optional field names a oneof made just for it. Skipping that index leaves the field
    // with presence but outside any choice.
    if (f.oneofIndex >= 0 && !f.proto3Optional) {
      if (static_cast<std::size_t>(f.oneofIndex) >= owner.oneofs.size()) return Fail(where + ": invalid oneof index");
      if (field.repeated) return Fail(where + ": a repeated field cannot be in a oneof");
      field.oneofIndex = f.oneofIndex;
    }
    // An explicit option wins, otherwise the syntax decides: a repeated int32 without the option
    // is packed in proto3 and unpacked in proto2. Strings, bytes, messages and groups are never
    // packed.
    field.packed = field.repeated && IsScalar(field.type) && f.packed.value_or(proto3);
    // False only for a singular proto3 field that is no message or group, is in no oneof and isn't
    // marked optional. Everything else gets true, including repeated fields.
    field.explicitPresence = !(proto3 && !field.repeated && field.type != FieldType::Message &&
                               field.type != FieldType::Group && field.oneofIndex < 0 && !f.proto3Optional);
    if (f.defaultValue) {
      if (field.repeated || !ParseDefault(field, *f.defaultValue, text)) {
        return Fail(where + ": invalid default value \"" + *f.defaultValue + "\"");
      }
      field.hasDeclaredDefault = true;
      field.declaredDefault = *f.defaultValue;
    }
    return true;
  }

  static void BuildIndex(MessageType& type) {
    std::uint32_t maxNumber = 0;
    for (const FieldInfo& f : type.fields) maxNumber = std::max(maxNumber, f.number);
    // One slot for each number from 0 to the highest, capped at the limit, with -1 for unused
    // ones. A highest number of 3 gives 4 slots; 536870911 gives 1024 slots and an entry in the
    // sparse index. A message without fields gets a single unused slot.
    type.denseIndex.assign(std::min(maxNumber + 1, DENSE_INDEX_LIMIT), -1);
    for (std::size_t i = 0; i < type.fields.size(); ++i) {
      const std::uint32_t number = type.fields[i].number;
      if (number < type.denseIndex.size()) {
        type.denseIndex[number] = static_cast<int>(i);
      } else {
        type.sparseIndex.emplace(number, static_cast<int>(i));
      }
    }
  }
};

}  // namespace

const char* FieldTypeName(FieldType type) {
  switch (type) {
    case FieldType::Double: return "double";
    case FieldType::Float: return "float";
    case FieldType::Int64: return "int64";
    case FieldType::Uint64: return "uint64";
    case FieldType::Int32: return "int32";
    case FieldType::Fixed64: return "fixed64";
    case FieldType::Fixed32: return "fixed32";
    case FieldType::Bool: return "bool";
    case FieldType::String: return "string";
    case FieldType::Group: return "group";
    case FieldType::Message: return "message";
    case FieldType::Bytes: return "bytes";
    case FieldType::Uint32: return "uint32";
    case FieldType::Enum: return "enum";
    case FieldType::Sfixed32: return "sfixed32";
    case FieldType::Sfixed64: return "sfixed64";
    case FieldType::Sint32: return "sint32";
    case FieldType::Sint64: return "sint64";
  }
  // Reached only for a value that matches none of the enumerators.
  return "?";
}

// Gives the wire type of a single value. A packed field's elements still get their own type here,
// not the length-delimited one of the packed block. The default case covers the varint types: the
// plain and zigzag integers, bool and enum.
std::uint32_t WireTypeOf(FieldType type) {
  switch (type) {
    case FieldType::Double: case FieldType::Fixed64: case FieldType::Sfixed64: return WIRE_FIXED64;
    case FieldType::Float: case FieldType::Fixed32: case FieldType::Sfixed32: return WIRE_FIXED32;
    case FieldType::String: case FieldType::Bytes: case FieldType::Message: return WIRE_LENGTH_DELIMITED;
    case FieldType::Group: return WIRE_START_GROUP;
    default: return WIRE_VARINT;
  }
}

// Scans the fields in number order. The result points into the message's field list, so it goes
// stale when the type is loaded again.
const FieldInfo* MessageType::FindByName(std::string_view name) const {
  for (const FieldInfo& f : fields) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// Gives the empty string id 0, so a string or bytes field without a declared default ends up with
// that id.
TypeRegistry::TypeRegistry() { Intern(""); }

std::uint32_t TypeRegistry::Intern(std::string_view text) {
  // The id offered is the next position in `_strings`. If the text is already known, nothing is
  // inserted and the old id is returned, so map and list must grow together.
  auto [it, inserted] = _stringIds.try_emplace(std::string(text), static_cast<std::uint32_t>(_strings.size()));
  if (inserted) _strings.emplace_back(text);
  return it->second;
}

// Loads a set and returns an error message, or nothing on success. Everything that can reject the
// input comes before the first change to the registry, and new checks have to stay on that side.
std::optional<std::string> TypeRegistry::Load(std::string_view descriptorSet) {
  DescriptorSet set;
  if (auto error = ParseDescriptorSet(descriptorSet, set)) return error;
  Stager stager;
  for (const FileProto& file : set.files) {
    if (!stager.AddFile(file)) return stager.error;
  }

  // Validated: from here on the registry changes and nothing fails.
  for (auto& e : stager.enums) {
    for (EnumValue& v : e->values) {
      v.nameId = Intern(v.name);
      // Several names may share one number. try_emplace keeps the first declared, so that is the
      // name found for the number.
      e->nameIdByNumber.try_emplace(v.number, v.nameId);
    }
    // A new name gives an empty slot that takes over the staged object. For a known name the
    // content is moved into the existing object, because fields and callers may hold its address.
    auto& slot = _enums[e->fullName];
    if (slot) {
      *slot = std::move(*e);
    } else {
      slot = std::move(e);
    }
  }
  for (StagedMessage& staged : stager.messages) {
    // Must run before the type is moved into its slot. `defaultTexts` runs parallel to the fields,
    // so one index serves both.
    for (std::size_t i = 0; i < staged.type->fields.size(); ++i) {
      FieldInfo& f = staged.type->fields[i];
      f.nameId = Intern(f.name);
      if (f.type == FieldType::String || f.type == FieldType::Bytes) f.defaultTextId = Intern(staged.defaultTexts[i]);
    }
    auto& slot = _messages[staged.type->fullName];
    if (slot) {
      *slot = std::move(*staged.type);
    } else {
      slot = std::move(staged.type);
    }
  }
  // Has to come after all types are in place, since a field may refer to a message or enum stored
  // later in the loops above.
  ResolveAll();
  return std::nullopt;
}

// Links the fields of all registered messages, not just the new ones: a load can supply a type
// that an earlier set lacked, or replace one and so change map flags and enum defaults.
void TypeRegistry::ResolveAll() {
  for (auto& [name, type] : _messages) {
    for (FieldInfo& f : type->fields) {
      if (f.type == FieldType::Message || f.type == FieldType::Group) {
        // Stays null while the named type isn't loaded; such a field is then not a map either. A
        // later load that brings the type fills the link in.
        f.message = FindMessage(f.typeName);
        f.isMap = f.repeated && f.message != nullptr && IsMapEntry(*f.message);
      } else if (f.type == FieldType::Enum) {
        f.enumType = FindEnum(f.typeName);
        if (f.enumType == nullptr) continue;
        // Without a declared default, an enum field defaults to the first value listed, whatever
        // its number.
        f.defaultEnum = f.enumType->values.front().number;
        if (f.hasDeclaredDefault) {
          auto value = f.enumType->byName.find(f.declaredDefault);
          // A declared name that the enum doesn't have leaves the first value in force, since at
          // this stage Load can no longer fail.
          if (value != f.enumType->byName.end()) f.defaultEnum = value->second;
        }
      }
    }
  }
}

// Accepts ".pbtest.Point" and "pbtest.Point" alike and returns null for an unknown name. The
// registry keeps ownership of the result.
const MessageType* TypeRegistry::FindMessage(std::string_view name) const {
  auto it = _messages.find(WithoutDot(name));
  return it == _messages.end() ? nullptr : it->second.get();
}

const EnumType* TypeRegistry::FindEnum(std::string_view name) const {
  auto it = _enums.find(WithoutDot(name));
  return it == _enums.end() ? nullptr : it->second.get();
}

// Returns copies of the names, so the list stays usable after later loads, though it won't show
// types they add.
std::vector<std::string> TypeRegistry::MessageNames() const {
  std::vector<std::string> names;
  for (const auto& entry : _messages) names.push_back(entry.first);
  return names;
}

std::vector<std::string> TypeRegistry::EnumNames() const {
  std::vector<std::string> names;
  for (const auto& entry : _enums) names.push_back(entry.first);
  return names;
}

}  // namespace tessera::lua::pb
