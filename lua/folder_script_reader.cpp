/*
 * Maps module and file names to paths under root_ and loads the contents whole. Both read methods
 * check the name before touching the disk, while Describe only formats text for error messages.
 */
#include "lua/folder_script_reader.h"

#include <fstream>
#include <iterator>

namespace tessera::lua {
namespace {

bool IsSafeModuleName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return false;
  }
  // Checks one component per pass: "a/../b" passes "a" and fails at "..", while "a//b" and "a/"
  // fail on an empty part.
  while (true) {
    const auto slash = name.find('/');
    const std::string_view part = name.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    name.remove_prefix(slash + 1);
  }
}

std::optional<std::string> ReadWhole(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as stored, without newline translation. An empty file gives an
  // empty string, which is distinct from nullopt.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> FolderScriptReader::Read(std::string_view moduleName) {
  if (!IsSafeModuleName(moduleName)) return std::nullopt;
  return ReadWhole(root_ / (std::string(moduleName) + ".lua"));
}

std::optional<std::string> FolderScriptReader::ReadExact(std::string_view fileName) {
  if (!IsSafeModuleName(fileName)) return std::nullopt;
  return ReadWhole(root_ / std::string(fileName));
}

std::string FolderScriptReader::Describe(std::string_view moduleName) {
  return " folder: " + (root_ / (std::string(moduleName) + ".lua")).string();
}

}  // namespace tessera::lua
