/*
 * Decodes a serialized FileDescriptorSet into the plain structs by recursive descent. ForEachField
 * splits one message into fields and hands them to a lambda, which picks by field number and
 * either stores the value or passes the nested bytes to the matching Parse method. List elements
 * are appended first and filled in place, so a failed parse leaves partial data behind. Failure
 * travels up as false, while its text stays in Parser::error, which ParseDescriptorSet returns.
 */
#include "lua/modules/pb/descriptor_set.h"

#include "lua/modules/pb/wire_format.h"

namespace tessera::lua::pb {
namespace {

// Real schemas nest messages a handful of levels; this only stops hostile input.
constexpr int MAX_DEPTH = 64;

// One decoded field. Depending on wire, either varint or bytes is filled and the other keeps its
// default, so wire must be checked before use. bytes is a view into the input, not a copy.
struct RawField {
  std::uint32_t number = 0;
  std::uint32_t wire = 0;
  std::uint64_t varint = 0;
  std::string_view bytes;
};

class Parser {
 public:
  std::optional<std::string> error;

  // Calls onField(const RawField&) for every field of the message in `bytes`;
  // unknown wire types are skipped. Returns false once an error is recorded.
  template <class OnField>
  bool ForEachField(std::string_view bytes, const char* what, OnField&& onField) {
    WireReader reader(bytes);
    while (!reader.AtEnd()) {
      std::uint64_t key = 0;
      if (!reader.ReadVarint(key)) return Fail(what, "truncated tag");
      RawField f;
      f.number = static_cast<std::uint32_t>(key >> 3);
      f.wire = static_cast<std::uint32_t>(key & 7);
      // The limit is tested on the 64-bit value, not on f.number: a key >> 3 of 2^32 + 1 would be
      // cut to 1 there and pass for field 1. A normal key of 10 gives number 1 and wire type 2.
      if (f.number == 0 || key >> 3 > MAX_FIELD_NUMBER) return Fail(what, "invalid field number");
      bool ok = true;
      switch (f.wire) {
        case WIRE_VARINT: ok = reader.ReadVarint(f.varint); break;
        case WIRE_LENGTH_DELIMITED: ok = reader.ReadLengthDelimited(f.bytes); break;
        // Moves the reader to the next tag. Such fields do not reach onField, so a known field
        // number with a fixed-width value is ignored like an unknown one.
        default: ok = SkipField(reader, f.number, f.wire, MAX_DEPTH); break;
      }
      if (!ok) return Fail(what, "truncated or invalid field");
      if ((f.wire == WIRE_VARINT || f.wire == WIRE_LENGTH_DELIMITED) && !onField(f)) return false;
    }
    return true;
  }

  // Keeps the first message and returns false, so callers can write "return Fail(...)" and unwind.
  // A sample text is "malformed descriptor set: truncated tag in FieldOptions".
  bool Fail(const char* what, const char* why) {
    if (!error) error = std::string("malformed descriptor set: ") + why + " in " + what;
    return false;
  }

  bool Text(const RawField& f, std::string& out, const char* what) {
    if (f.wire != WIRE_LENGTH_DELIMITED) return Fail(what, "a text field is not length-delimited");
    // Copies the text, so the structs do not depend on the input bytes. A repeated occurrence of
    // the field replaces the earlier text.
    out.assign(f.bytes);
    return true;
  }

  bool Int(const RawField& f, std::int32_t& out, const char* what) {
    if (f.wire != WIRE_VARINT) return Fail(what, "an integer field is not a varint");
    // Keeps the low 32 bits. Protobuf sign-extends a negative int32 to 64 bits, so a varint of 64
    // one bits becomes -1 here.
    out = static_cast<std::int32_t>(f.varint);
    return true;
  }

  // Comes before each use of f.bytes for a nested message, joined by &&. On a mismatch the right
  // side is not evaluated, so no empty element is appended.
  bool Message(const RawField& f, const char* what) {
    return f.wire == WIRE_LENGTH_DELIMITED || Fail(what, "a message field is not length-delimited");
  }

  bool ParseEnumValue(std::string_view bytes, EnumValueProto& out) {
    return ForEachField(bytes, "EnumValueDescriptorProto", [&](const RawField& f) {
      switch (f.number) {
        case 1: return Text(f, out.name, "EnumValueDescriptorProto");
        case 2: return Int(f, out.number, "EnumValueDescriptorProto");
        default: return true;
      }
    });
  }

  bool ParseEnum(std::string_view bytes, EnumProto& out) {
    return ForEachField(bytes, "EnumDescriptorProto", [&](const RawField& f) {
      switch (f.number) {
        case 1: return Text(f, out.name, "EnumDescriptorProto");
        case 2: return Message(f, "EnumDescriptorProto") && ParseEnumValue(f.bytes, out.values.emplace_back());
        default: return true;
      }
    });
  }

  bool ParseFieldOptions(std::string_view bytes, FieldProto& out) {
    return ForEachField(bytes, "FieldOptions", [&](const RawField& f) {
      if (f.number != 2) return true;
      if (f.wire != WIRE_VARINT) return Fail("FieldOptions", "packed is not a varint");
      // packed stays unset when the option is absent, which keeps "not stated" apart from an
      // explicit false.
      out.packed = f.varint != 0;
      return true;
    });
  }

  bool ParseField(std::string_view bytes, FieldProto& out) {
    const char* what = "FieldDescriptorProto";
    return ForEachField(bytes, what, [&](const RawField& f) {
      switch (f.number) {
        case 1: return Text(f, out.name, what);
        case 3: return Int(f, out.number, what);
        case 4: return Int(f, out.label, what);
        case 5: return Int(f, out.type, what);
        case 6: return Text(f, out.typeName, what);
        // emplace makes the default present even when its text is empty, so a declared empty
        // default differs from none.
        case 7: return Text(f, out.defaultValue.emplace(), what);
        case 8: return Message(f, what) && ParseFieldOptions(f.bytes, out);
        case 9: return Int(f, out.oneofIndex, what);
        case 17: {
          std::int32_t flag = 0;
          if (!Int(f, flag, what)) return false;
          out.proto3Optional = flag != 0;
          return true;
        }
        default: return true;
      }
    });
  }

  bool ParseMessageOptions(std::string_view bytes, MessageProto& out) {
    return ForEachField(bytes, "MessageOptions", [&](const RawField& f) {
      if (f.number != 7) return true;
      if (f.wire != WIRE_VARINT) return Fail("MessageOptions", "map_entry is not a varint");
      out.mapEntry = f.varint != 0;
      return true;
    });
  }

  bool ParseOneof(std::string_view bytes, std::string& name) {
    return ForEachField(bytes, "OneofDescriptorProto", [&](const RawField& f) {
      // Fields other than the name pass as success; returning false for them would stop the parse
      // without an error text.
      return f.number != 1 || Text(f, name, "OneofDescriptorProto");
    });
  }

  bool ParseMessage(std::string_view bytes, MessageProto& out, int depth) {
    const char* what = "DescriptorProto";
    // Bounds the recursion on the C++ stack. Top-level messages start at depth 1, so depth 64 is
    // accepted and 65 fails.
    if (depth > MAX_DEPTH) return Fail(what, "messages nested too deeply");
    return ForEachField(bytes, what, [&](const RawField& f) {
      switch (f.number) {
        case 1: return Text(f, out.name, what);
        case 2: return Message(f, what) && ParseField(f.bytes, out.fields.emplace_back());
        // The recursion fills the new element through a reference into nestedTypes. That holds
        // because the next sibling is appended after this call has returned.
        case 3: return Message(f, what) && ParseMessage(f.bytes, out.nestedTypes.emplace_back(), depth + 1);
        case 4: return Message(f, what) && ParseEnum(f.bytes, out.enumTypes.emplace_back());
        case 7: return Message(f, what) && ParseMessageOptions(f.bytes, out);
        case 8: return Message(f, what) && ParseOneof(f.bytes, out.oneofNames.emplace_back());
        default: return true;
      }
    });
  }

  bool ParseFile(std::string_view bytes, FileProto& out) {
    const char* what = "FileDescriptorProto";
    return ForEachField(bytes, what, [&](const RawField& f) {
      switch (f.number) {
        case 1: return Text(f, out.name, what);
        case 2: return Text(f, out.package, what);
        case 4: return Message(f, what) && ParseMessage(f.bytes, out.messageTypes.emplace_back(), 1);
        case 5: return Message(f, what) && ParseEnum(f.bytes, out.enumTypes.emplace_back());
        case 12: return Text(f, out.syntax, what);
        default: return true;
      }
    });
  }
};

}  // namespace

std::optional<std::string> ParseDescriptorSet(std::string_view bytes, DescriptorSet& out) {
  Parser parser;
  // The result can be dropped, because each path that returns false has recorded parser.error
  // through Fail.
  parser.ForEachField(bytes, "FileDescriptorSet", [&](const RawField& f) {
    return f.number != 1 || (parser.Message(f, "FileDescriptorSet") && parser.ParseFile(f.bytes, out.files.emplace_back()));
  });
  // Unrelated bytes can still parse as unknown fields: 0x10 0x01 reads as field 2 with value 1 and
  // yields no file. Empty input is accepted as an empty set.
  if (!parser.error && out.files.empty() && !bytes.empty()) {
    return "malformed descriptor set: no file descriptors found";
  }
  return parser.error;
}

}  // namespace tessera::lua::pb
