// The Lua source of a LuaJIT encoder for one message type: straight-line code
// per message that the trace compiler turns into machine code, writing into
// an FFI byte buffer.
//
// The chunk is called with (ffi, bit, memmove) and returns encode(table) ->
// bytes, or nil whenever the table holds anything it does not write the
// common way (a value of the wrong type, out of range, a missing required
// field, too deep, ...). The caller then runs the C encoder, which writes the
// same bytes for what it accepts and raises the error for the rest, so the
// generated code never needs to produce an error of its own.
#pragma once

#include <string>

#include "lua/modules/pb/type_registry.h"

namespace tessera::lua::pb {

std::string EncoderSource(const MessageType& root);

}  // namespace tessera::lua::pb
