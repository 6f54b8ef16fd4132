// The scripts' protobuf codec, a native Lua 5.1 module.
//
// luaopen_pb registers the table `pb` (as the global `pb` and in
// package.loaded, like every luaL_register module) and leaves it on the
// stack. Each Lua state that opens it gets its own type registry, freed with
// the state. Script API:
//
//   pb.load(bytes)             -> true | nil, message
//       Registers every message and enum of a FileDescriptorSet (the bytes
//       of a `protoc --descriptor_set_out` file). Loading a type again
//       replaces it; loading the same set twice is harmless.
//   pb.encode(typeName, table) -> bytes (a Lua string)
//   pb.decode(typeName, bytes) -> table
//       Raise a Lua error on an unknown type, a value of the wrong Lua type,
//       a missing required field, malformed bytes or nesting deeper than 100.
//   pb.types()                 -> sorted array of loaded message type names
//   pb.fields(typeName)        -> array of field descriptions, or nil; each
//                                 {name, number, type ("int32", "message",
//                                 "map", ...), label ("optional", "required",
//                                 "repeated"), typeName?, oneof?, packed?,
//                                 default? (as written in the schema)}
//   pb.enum(enumName, value)   -> number for a value name, name for a number,
//                                 nil when unknown
//
// Type names are fully qualified ("game.LoginReply"), with or without a
// leading ".". Value mapping:
//   - Integers of every width are Lua numbers (doubles): 64-bit values are
//     exact only up to 2^53 in magnitude. Encoding requires an integral
//     number within the field type's range; 2^63 and 2^64, which the int64
//     and uint64 maxima decode to, encode back as those maxima.
//   - float/double are numbers, bool is a boolean, string/bytes are strings
//     (strings are not checked for UTF-8).
//   - Enums are encoded from a value name or a number (any int32) and decoded
//     to the value name, or to the number when it has no name.
//   - Repeated fields are arrays (1..#t); maps are tables key -> value.
//     Repeated scalars are read packed or unpacked whatever the schema says.
//   - Oneof: when several members are set in a table, only the one declared
//     last in the oneof is encoded. Decoding keeps the member that came last
//     on the wire and only sets that one.
//   - Encoding writes fields in field-number order; a proto3 plain scalar
//     equal to zero/false/"" (or enum value 0) is not written, while proto2
//     fields, oneof members and proto3 `optional` fields are written
//     whenever they are set.
//   - Decoding fills every absent field outside a oneof: scalars get their
//     proto2 [default=...] or else 0, false, "" or the enum's first value;
//     repeated and map fields get an empty table; absent message fields stay
//     nil. A field repeated on the wire follows protobuf: the last scalar
//     wins, messages are merged.
//   - Unknown fields (and group-typed fields, which are not supported) are
//     skipped on decode; giving a group field a value is an encode error.
//   - Keys of the table that are not fields of the message are ignored.
//
// On LuaJIT with its compiler on, encode and decode run Lua code generated
// for each message type on its first use (a fraction of a millisecond per
// type) and compiled to machine code; whatever that code does not take the
// common way goes to the C codecs, so bytes, tables and errors are the same
// either way (only the order pairs() visits a decoded table's keys may
// differ, which was never fixed).
#pragma once

struct lua_State;

extern "C" int luaopen_pb(lua_State* L);
