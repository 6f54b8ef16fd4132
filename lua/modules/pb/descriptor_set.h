// The parts of a protobuf `FileDescriptorSet` (the file that
// `protoc --descriptor_set_out` writes) that a message codec needs, decoded
// by hand from the wire format. Source info, services, options other than
// `packed` and `map_entry`, and extensions are skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessera::lua::pb {

struct FieldProto {
  std::string name;
  std::int32_t number = 0;
  std::int32_t label = 0;  // 1 optional, 2 required, 3 repeated
  std::int32_t type = 0;   // FieldDescriptorProto.Type, 1..18
  std::string typeName;    // fully qualified, ".pkg.Msg", for messages and enums
  std::optional<std::string> defaultValue;
  std::optional<bool> packed;
  std::int32_t oneofIndex = -1;
  bool proto3Optional = false;
};

struct EnumValueProto {
  std::string name;
  std::int32_t number = 0;
};

struct EnumProto {
  std::string name;
  std::vector<EnumValueProto> values;
};

struct MessageProto {
  std::string name;
  std::vector<FieldProto> fields;
  std::vector<MessageProto> nestedTypes;
  std::vector<EnumProto> enumTypes;
  std::vector<std::string> oneofNames;
  bool mapEntry = false;
};

struct FileProto {
  std::string name;
  std::string package;
  std::string syntax;  // "", "proto2" or "proto3"
  std::vector<MessageProto> messageTypes;
  std::vector<EnumProto> enumTypes;
};

struct DescriptorSet {
  std::vector<FileProto> files;
};

// Decodes `bytes` as a FileDescriptorSet. Returns an error message when the
// bytes are not one (truncated, bad wire types, nesting deeper than any real
// schema), leaving `out` in an unspecified state.
std::optional<std::string> ParseDescriptorSet(std::string_view bytes, DescriptorSet& out);

}  // namespace tessera::lua::pb
