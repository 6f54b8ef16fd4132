#pragma once
// The host's script lookup in package mode: every chunk comes from the
// encrypted script package "script" in the data folder, except that a
// data-table archive in the folder "data" named after a module's last path
// component is served first. Protocol descriptions are package entries
// read by their exact name.

#include <filesystem>
#include <memory>

#include "lua/script_reader.h"

namespace tessera {

class LuaScript;

class PackageScriptReader : public lua::ScriptReader {
 public:
  explicit PackageScriptReader(std::filesystem::path dataFolder);
  ~PackageScriptReader() override;

  // "ui/login/view": data/view first, then the package entry ui/login/view.lua.
  std::optional<std::string> Read(std::string_view moduleName) override;
  // " scriptZip: ui/login/view.lua"
  std::string Describe(std::string_view moduleName) override;
  // The package entry named exactly `fileName`.
  std::optional<std::string> ReadExact(std::string_view fileName) override;

  bool hasPackage();

 private:
  void EnsureLoaded();

  std::filesystem::path dataFolder_;
  std::unique_ptr<LuaScript> package_;
  bool loaded_ = false;
};

}  // namespace tessera
