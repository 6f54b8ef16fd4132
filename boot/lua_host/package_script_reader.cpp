/*
 * Looks modules up for the Lua state, loading the package lazily: each path that needs it goes
 * through EnsureLoaded first. Read tries a data table and falls back to ReadExact, which turns a
 * missing package or a throwing entry into nullopt, so callers see one kind of miss.
 */
#include "boot/lua_host/package_script_reader.h"

#include "logging/game_debug.h"
#include "script_package/lua_script.h"
#include "script_package/lua_zip.h"

namespace tessera {
namespace {
std::optional<std::string> AsText(std::optional<std::vector<uint8_t>> bytes) {
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}
}  // namespace

PackageScriptReader::PackageScriptReader(std::filesystem::path dataFolder) : dataFolder_(std::move(dataFolder)) {}
PackageScriptReader::~PackageScriptReader() = default;

void PackageScriptReader::EnsureLoaded() {
  if (loaded_) return;
  // Set before the attempt, so a load that throws is logged once and not tried again on later
  // reads.
  loaded_ = true;
  try {
    package_ = LuaScript::CreataFrom(dataFolder_ / "script");  // none when the file is missing
  } catch (const std::exception& e) {
    GameDebug::LogError(std::string("加载脚本错误 ") + e.what());
    package_.reset();
  }
  GameDebug::Log("InitScriptMode luaPackage=True");
}

bool PackageScriptReader::hasPackage() {
  EnsureLoaded();
  return package_ != nullptr;
}

std::optional<std::string> PackageScriptReader::Read(std::string_view moduleName) {
  EnsureLoaded();
  // "ui/login/view" gives "view". Without a slash rfind returns npos, and npos + 1 wraps to 0, so
  // "main" stays whole.
  std::string_view last = moduleName.substr(moduleName.rfind('/') + 1);
  if (auto table = LuaZip::LoadFile(last)) return AsText(std::move(table));
  return ReadExact(std::string(moduleName) + ".lua");
}

std::string PackageScriptReader::Describe(std::string_view moduleName) {
  return " scriptZip: " + std::string(moduleName) + ".lua";
}

std::optional<std::string> PackageScriptReader::ReadExact(std::string_view fileName) {
  EnsureLoaded();
  if (!package_) return std::nullopt;
  try {
    return AsText(package_->Load(fileName));
  } catch (const std::exception& e) {
    GameDebug::LogError("script entry " + std::string(fileName) + ": " + e.what());
    return std::nullopt;
  }
}

}  // namespace tessera
