#pragma once
// FolderScriptReader: reads module "a/b" from ROOT/a/b.lua, the loose-folder
// layout used while developing scripts. Names that would leave the folder
// (absolute paths, ".." or empty components, backslashes) are not found.

#include <filesystem>

#include "lua/script_reader.h"

namespace tessera::lua {

class FolderScriptReader : public ScriptReader {
 public:
  explicit FolderScriptReader(std::filesystem::path root) : root_(std::move(root)) {}

  std::optional<std::string> Read(std::string_view moduleName) override;
  // " folder: ROOT/a/b.lua"
  std::string Describe(std::string_view moduleName) override;
  // ROOT/fileName, with the same containment rule.
  std::optional<std::string> ReadExact(std::string_view fileName) override;

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

}  // namespace tessera::lua
