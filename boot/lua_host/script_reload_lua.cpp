/*
 * Reloads one module by reading its file in C++ and handing the source to a small Lua function,
 * which compiles it, runs it and merges the result into package.loaded. That function answers nil
 * or an error text, which becomes this call's result. For `main` the host is then given the frame
 * functions found in the merged table.
 */
#include "boot/lua_host/script_reload.h"

#include <fstream>
#include <iterator>
#include <variant>

#include "boot/lua_host/lua_main.h"
#include "boot/lua_host/script_entry.h"
#include "lua/lua_state.h"
#include "lua/script_function.h"

namespace tessera {
namespace {

// Returns nil when the module was reloaded, else the error message.
constexpr std::string_view kReloader = R"(
return function(name, chunkname, source)
  local chunk, err = loadstring(source, chunkname)
  if not chunk then return err end
  local ok, new = xpcall(function() return chunk(name) end, debug.traceback)
  if not ok then return new end
  local old = package.loaded[name]
  if type(old) == "table" and type(new) == "table" then
    if old ~= new then
      for k, v in pairs(new) do old[k] = v end
    end
  elseif new ~= nil then
    package.loaded[name] = new
  end
  local current = package.loaded[name]
  if type(current) == "table" and type(current.on_reload) == "function" then
    local reloaded, why = xpcall(current.on_reload, debug.traceback)
    if not reloaded then return why end
  end
  return nil
end
)";

std::string ModuleName(const std::filesystem::path& file) {
  std::string name = file.generic_string();
  // "game/tour.lua" becomes "game.tour", the key used in package.loaded; a name that is only
  // ".lua" is left alone.
  if (name.size() > 4 && name.ends_with(".lua")) name.resize(name.size() - 4);
  for (char& c : name) {
    if (c == '/') c = '.';
  }
  return name;
}

}  // namespace

std::optional<std::string> ReloadScriptModule(LuaMain& host, const std::filesystem::path& scriptsFolder,
                                              const std::filesystem::path& file) {
  lua::LuaState* state = host.luaState();
  if (!state) return "the Lua host has no state";
  std::ifstream in(scriptsFolder / file, std::ios::binary);
  if (!in) return "cannot read " + file.generic_string();
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // kReloader is a chunk that returns a function, so it is wrapped and called once to store that
  // inner function in the global. This is done on every reload.
  state->DoString("__tessera_reloader = (function() " + std::string(kReloader) + " end)()", "=hot reload");
  // The leading "@" tells Lua that the chunk name is a file name, so messages start with the file
  // and line.
  auto outcome = state->GetFunction("__tessera_reloader")
                     .Invoke(ModuleName(file), "@" + file.generic_string(), source);
  if (!outcome) return "the reload could not run";
  if (const auto* message = std::get_if<std::string>(&*outcome)) return *message;
  if (ModuleName(file) == "main") {
    // Read after the merge: a function the new main.lua no longer returns is still found in the
    // old table, since merging removes no keys.
    auto entry = ReloadedMainEntry(*state);
    if (!entry) return std::string("main.lua must return a table; the old update and lateupdate keep running");
    host.ReplaceFrameFunctions(std::move(entry->update), std::move(entry->lateupdate));
  }
  return std::nullopt;
}

}  // namespace tessera
