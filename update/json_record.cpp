/*
 * Checks outside text cheaply, without recursion, before the recursive JSON parser sees it.
 */
#include "update/json_record.h"

namespace tessera {

std::string_view StripUtf8Bom(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

// A null result does not mean valid JSON: bracket pairing and syntax are left to the parser. With
// maxDepth 2, "[[[" is refused at its third bracket.
const char* JsonShapeProblem(std::string_view text, char open, int maxDepth) {
  size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return "empty JSON text";
  if (text[start] != open) return open == '{' ? "JSON text is not an object" : "JSON text is not an array";
  int depth = 0;
  bool inString = false;
  for (size_t i = start; i < text.size(); ++i) {
    char c = text[i];
    // Brackets inside strings are text and must not change the depth.
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so that \" does not end the string.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '{':
      case '[':
        if (++depth > maxDepth) return "JSON nested too deeply";
        break;
      case '}':
      case ']':
        --depth;
        break;
      default:
        break;
    }
  }
  return nullptr;
}

}  // namespace tessera
