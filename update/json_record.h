#pragma once
// Reading JSON records from outside text (manifests, the settings file, the
// translation table, the deferred-resource list). Members are mapped by name
// through JsonHelper (io/json_helper.h: absent members keep their defaults,
// unknown ones are ignored, a member of the wrong kind is an error). On top
// of that, text from outside is checked first:
//   - a UTF-8 byte-order mark is skipped;
//   - the document must be an object (or, for a list, an array): "null" or
//     a bare number is no record;
//   - nesting deeper than MAX_JSON_DEPTH is refused before parsing, so a
//     hostile file cannot exhaust the stack of the recursive parser.
// Every failure is a ReadError with the reason; nothing throws.

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "io/json_helper.h"
#include "update/read_result.h"

namespace tessera {

inline constexpr int MAX_JSON_DEPTH = 64;

// The text without a leading UTF-8 byte-order mark.
std::string_view StripUtf8Bom(std::string_view text);

// Null when `text` starts (after white space) with `open` ('{' or '[') and
// nests at most `maxDepth` levels; otherwise what is wrong.
const char* JsonShapeProblem(std::string_view text, char open, int maxDepth = MAX_JSON_DEPTH);

template <class T>
struct IsJsonList : std::false_type {};
template <class T, class A>
struct IsJsonList<std::vector<T, A>> : std::true_type {};

template <class T>
ReadResult<T> ReadJsonRecord(std::string_view text) {
  text = StripUtf8Bom(text);
  if (const char* problem = JsonShapeProblem(text, IsJsonList<T>::value ? '[' : '{')) {
    return ReadError{problem};
  }
  try {
    return JsonHelper::Parse<T>(text);
  } catch (const std::exception& e) {
    return ReadError{e.what()};
  }
}

}  // namespace tessera
