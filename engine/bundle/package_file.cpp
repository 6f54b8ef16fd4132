/*
 * Turns a relative path into the bytes of a file under the streaming assets folder, answering
 * nullopt for refused paths and for files it cannot read.
 */
#include "engine/bundle/package_file.h"

#include <filesystem>
#include <fstream>

#include "engine/engine.h"

namespace tessera::engine {

bool IsSafeRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
      path.find('\0') != std::string_view::npos || (path.size() > 1 && path[1] == ':')) {
    return false;
  }
  size_t start = 0;
  // The <= lets a trailing slash yield one last empty part: for "a/" start becomes 2, equal to the
  // size, and the path is refused.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

std::optional<std::vector<uint8_t>> ReadPackageFile(std::string_view relativePath) {
  Engine* engine = Engine::TryCurrent();
  if (!engine || !IsSafeRelativePath(relativePath)) return std::nullopt;
  const std::string& root = engine->application().streamingAssetsPath();
  if (root.empty()) return std::nullopt;
  std::filesystem::path file = std::filesystem::path(root) / std::string(relativePath);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  // The size is checked before the buffer is allocated, so an oversized file costs no memory.
  auto size = std::filesystem::file_size(file, ec);
  if (ec || size > MAX_PACKAGE_FILE) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes(size);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
  // A short read fails the stream; an empty file is a valid result and gives an empty vector.
  if (!in && size != 0) return std::nullopt;
  return bytes;
}

}  // namespace tessera::engine
