#pragma once
// Resource names become file paths under the download and package folders
// (and on the CDN), so a name read from outside must stay inside them.

#include <string_view>

namespace tessera {

// Null when `name` is a safe relative path: not empty, "/"-separated, no
// empty, "." or ".." component, no leading "/", no "\\" and no NUL, and
// valid UTF-8. Otherwise what is wrong with it.
const char* ResourceNameProblem(std::string_view name);

// Null when `suffix` may end a package file name: no "/", "\\", NUL or "..".
const char* FileSuffixProblem(std::string_view suffix);

}  // namespace tessera
