// The Lua source of a LuaJIT decoder for one message type: per message, a
// table constructor holding every default and a loop over the fields that
// the trace compiler turns into machine code, reading the bytes through an
// FFI pointer.
//
// The chunk is called with (ffi, bit, tnew) and returns decode(bytes) ->
// table, or nil whenever the bytes hold anything it does not read the common
// way (malformed or truncated input, an unexpected wire type, a message field
// given twice, a group, a missing required field, too deep, ...). The caller
// then runs the C decoder, which builds the same table or raises the error.
#pragma once

#include <string>
#include <vector>

#include "lua/modules/pb/type_registry.h"

namespace tessera::lua::pb {

// `strings` is the registry's string pool (defaults of text fields).
std::string DecoderSource(const MessageType& root, const std::vector<std::string>& strings);

}  // namespace tessera::lua::pb
