/*
 * Supports the generators of Lua code with string quoting, indented line output, varint bytes as
 * text, and a numbered list of the types a root message reaches. The position of a type in that
 * list, counted from 1, is its index in the generated tables.
 */
#include "lua/modules/pb/lua_source.h"

#include <algorithm>
#include <unordered_set>

namespace tessera::lua::pb {

// Bytes outside the plain set, quotes and backslashes included, become decimal escapes, so a
// newline turns into \010.
std::string LuaStringLiteral(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                       byte == '_' || byte == '.' || byte == ' ';
    if (plain) {
      out.push_back(c);
    } else {
      // Three digits, so a digit that follows is never taken into the escape.
      const char digits[] = {'\\', static_cast<char>('0' + byte / 100), static_cast<char>('0' + byte / 10 % 10),
                             static_cast<char>('0' + byte % 10)};
      out.append(digits, sizeof digits);
    }
  }
  out.push_back('"');
  return out;
}

// The type must be in the list; for a missing one the result is one past the last valid index.
int ReachableTypes::MessageIndex(const MessageType* type) const {
  return static_cast<int>(std::find(messages.begin(), messages.end(), type) - messages.begin()) + 1;
}

int ReachableTypes::EnumIndex(const EnumType* type) const {
  return static_cast<int>(std::find(enums.begin(), enums.end(), type) - enums.begin()) + 1;
}

ReachableTypes CollectReachable(const MessageType& root) {
  ReachableTypes types;
  std::unordered_set<const void*> seen{&root};
  types.messages.push_back(&root);
  // Loops by index because the body appends to the vector, which would invalidate iterators. The
  // seen set ends the walk on recursive types.
  for (std::size_t i = 0; i < types.messages.size(); ++i) {
    for (const FieldInfo& f : types.messages[i]->fields) {
      if (f.message != nullptr && seen.insert(f.message).second) types.messages.push_back(f.message);
      if (f.enumType != nullptr && seen.insert(f.enumType).second) types.enums.push_back(f.enumType);
    }
  }
  return types;
}

LuaSource& LuaSource::Line(int indent, std::string_view text) {
  _text.append(static_cast<std::size_t>(indent) * 2, ' ');
  _text.append(text);
  _text.push_back('\n');
  return *this;
}

// 300 gives "172, 2", and 0 gives "0".
std::string VarintBytes(std::uint64_t value) {
  std::string out;
  while (value >= 0x80) {
    out += std::to_string((value & 0x7F) | 0x80) + ", ";
    value >>= 7;
  }
  return out + std::to_string(value);
}

}  // namespace tessera::lua::pb
