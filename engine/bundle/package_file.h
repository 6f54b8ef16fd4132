#pragma once
// Reading a file shipped in the package folder by a relative path, safely:
// absolute paths and ".." components are refused, so a path from a script
// cannot leave the package. Main thread or any thread (plain file reads).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tessera::engine {

inline constexpr size_t MAX_PACKAGE_FILE = size_t(256) << 20;

// The bytes of `<package folder>/<relativePath>`, or nullopt when the path
// is unsafe, the file is missing or larger than MAX_PACKAGE_FILE.
std::optional<std::vector<uint8_t>> ReadPackageFile(std::string_view relativePath);
// True for a relative path without "..", "." or empty components.
bool IsSafeRelativePath(std::string_view path);

}  // namespace tessera::engine
