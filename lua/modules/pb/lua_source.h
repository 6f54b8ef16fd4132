// Building the text of Lua chunks that the pb module compiles for LuaJIT.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lua/modules/pb/type_registry.h"

namespace tessera::lua::pb {

// A Lua string literal for any bytes, readable by LuaJIT and PUC Lua 5.1.
std::string LuaStringLiteral(std::string_view bytes);

// The messages reachable from `root` through message fields (root first),
// each once, and the enums their fields use.
struct ReachableTypes {
  std::vector<const MessageType*> messages;
  std::vector<const EnumType*> enums;

  int MessageIndex(const MessageType* type) const;  // 1-based, as in the chunk's table
  int EnumIndex(const EnumType* type) const;
};
ReachableTypes CollectReachable(const MessageType& root);

// Lines of Lua text with indentation.
class LuaSource {
 public:
  LuaSource& Line(int indent, std::string_view text);
  template <class... Parts>
  LuaSource& Line(int indent, std::string_view first, const Parts&... rest) {
    _text.append(static_cast<std::size_t>(indent) * 2, ' ');
    _text.append(first);
    (Append(rest), ...);
    _text.push_back('\n');
    return *this;
  }
  const std::string& Text() const { return _text; }

 private:
  void Append(std::string_view part) { _text.append(part); }
  void Append(const std::string& part) { _text.append(part); }
  void Append(const char* part) { _text.append(part); }
  template <class Number>
  void Append(Number number) { _text.append(std::to_string(number)); }

  std::string _text;
};

// The bytes of a varint, as a Lua list of numbers ("8" or "130, 1").
std::string VarintBytes(std::uint64_t value);

}  // namespace tessera::lua::pb
