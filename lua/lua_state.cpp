/*
 * Builds a Lua state with its binding layer and carries script errors out of it as C++ exceptions.
 * The constructor stores raw pointers to the object in the registry and in closure upvalues, which
 * is how the static thunks and From get back to it. RunChunk and DoString load a chunk and then
 * call it protected. When that call fails, MessageHandler writes the traceback into the shared
 * core while the failing frames still exist, and TakeCallError moves it out for the LuaError.
 * `require` reaches the same script reader through LoaderThunk.
 */
#include "lua/lua_state.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "logging/game_debug.h"
#include "lua/catch_except.h"
#include "lua/print_format.h"
#include "lua/stack_guard.h"
#include "lua/state_core.h"

namespace tessera::lua {
namespace {

const char kStateKey = 0;  // its address keys the owning LuaState in the registry

// Formats one line per active call, starting at `level` and going outward. After 30 lines it adds
// "..." and stops, so runaway recursion still gives a short report.
std::string Traceback(lua_State* L, int level) {
  std::string out = "stack traceback:";
  lua_Debug ar;
  for (int shown = 0; lua_getstack(L, level, &ar); ++level, ++shown) {
    if (shown == 30) {
      out += "\n\t...";
      break;
    }
    lua_getinfo(L, "Snl", &ar);
    out += "\n\t";
    out += ar.short_src;
    out += ':';
    if (ar.currentline > 0) {
      out += std::to_string(ar.currentline);
      out += ':';
    }
    if (*ar.namewhat != '\0' && ar.name != nullptr) {
      out += " in function '";
      out += ar.name;
      out += '\'';
    } else if (*ar.what == 'm') {
      out += " in main chunk";
    } else if (*ar.what == 'C') {
      out += " ?";
    } else {
      out += " in function <";
      out += ar.short_src;
      out += ':';
      out += std::to_string(ar.linedefined);
      out += '>';
    }
  }
  return out;
}

// Message handler of every protected call: records the traceback where the
// error was raised and turns the error value into a message string.
int MessageHandler(lua_State* L) {
  auto* core = static_cast<detail::StateCore*>(lua_touserdata(L, lua_upvalueindex(1)));
  // Runs before anything is pushed, so the error value is still at index 1 and the only thing on
  // this frame's stack.
  if (core->errorBreak) core->errorBreak(L);
  try {
    // Level 0 is this handler, so level 1 is the function that was running when the error was
    // raised.
    core->lastTraceback = Traceback(L, 1);
    size_t length = 0;
    const char* text = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &length) : nullptr;
    // The stored note is used only if this error's text equals the message stored with it. Both
    // are cleared below in either case, so a note cannot attach itself to a later error.
    if (!core->argumentErrorNote.empty() && text != nullptr &&
        std::string_view(text, length) == core->argumentErrorMessage) {
      core->lastTraceback = core->argumentErrorNote + "\n" + core->lastTraceback;
    }
  } catch (const std::exception&) {
    // Building the strings can throw, and a C++ exception must not travel on into the VM, so the
    // traceback is given up and the message kept.
    core->lastTraceback.clear();
  }
  core->argumentErrorMessage.clear();
  core->argumentErrorNote.clear();
  if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER) {
    // lua_tostring converts a number in place, so it works on a copy and leaves the argument as it
    // was.
    lua_pushvalue(L, 1);
    lua_tostring(L, -1);
  } else if (!(luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1))) {
    // For example, error({}) without a __tostring metamethod gives "(error object is a table
    // value)".
    lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  return 1;
}

void DefaultErrorSink(std::string_view message, std::string_view traceback) {
  GameDebug::LogError(message, traceback);
}

// Calls a module opener in protected mode; leaves its first result.
void OpenModule(lua_State* L, lua_CFunction opener, const char* name) {
  lua_pushcfunction(L, opener);
  lua_pushstring(L, name);
  // No message handler is passed here, so the LuaError below has an empty traceback.
  if (lua_pcall(L, 1, 1, 0) != 0) {
    std::string message = std::string("opening module ") + name + ": " + lua_tostring(L, -1);
    lua_pop(L, 1);
    throw LuaError(message);
  }
}

}  // namespace

namespace detail {

bool ProtectedCall(StateCore& core, lua_State* L, int nargs, int nresults, std::string& message,
                   std::string& traceback) {
  // With 5 values on the stack and nargs = 2, the function is at 3. The handler goes in at 3 and
  // moves the function to 4; after a successful call, removing slot 3 lets the results start where
  // the function was.
  const int fn = lua_gettop(L) - nargs;
  lua_rawgeti(L, LUA_REGISTRYINDEX, core.messageHandlerRef);
  lua_insert(L, fn);
  if (CallWithHandlerAt(core, L, fn, nargs, nresults, message, traceback)) {
    lua_remove(L, fn);
    return true;
  }
  // TakeCallError has already popped the message, which leaves the handler on top.
  lua_pop(L, 1);
  return false;
}

void PushMessageHandler(StateCore& core, lua_State* L) { lua_rawgeti(L, LUA_REGISTRYINDEX, core.messageHandlerRef); }

bool CallWithHandlerAt(StateCore& core, lua_State* L, int handler, int nargs, int nresults, std::string& message,
                       std::string& traceback) {
  core.lastTraceback.clear();
  if (lua_pcall(L, nargs, nresults, handler) == 0) return true;
  TakeCallError(core, L, message, traceback);
  return false;
}

void TakeCallError(StateCore& core, lua_State* L, std::string& message, std::string& traceback) {
  const char* text = lua_tostring(L, -1);
  message = text != nullptr ? text : "(error object is not a string)";
  traceback = std::move(core.lastTraceback);
  core.lastTraceback.clear();
  // Popped only after `message` holds a copy, because `text` points into the Lua string that this
  // pop may leave to the collector.
  lua_pop(L, 1);
}

}  // namespace detail

LuaState::LuaState() {
  L_ = luaL_newstate();
  if (L_ == nullptr) throw std::bad_alloc();
  luaL_openlibs(L_);

  core_ = std::make_shared<detail::StateCore>();
  core_->L = L_;
  core_->errorSink = DefaultErrorSink;
  print_ = [](std::string_view line) { GameDebug::Log(line); };

  lua_pushlightuserdata(L_, const_cast<char*>(&kStateKey));
  lua_pushlightuserdata(L_, this);
  lua_rawset(L_, LUA_REGISTRYINDEX);

  lua_pushlightuserdata(L_, core_.get());
  lua_pushcclosure(L_, MessageHandler, 1);
  core_->messageHandlerRef = luaL_ref(L_, LUA_REGISTRYINDEX);

  objects_ = std::make_unique<ObjectTable>(L_);
  classes_ = std::make_unique<ClassRegistry>(L_, *objects_);
  // Each of the two needs the other, so this link is made once both exist.
  objects_->SetClasses(classes_.get());

  lua_pushlightuserdata(L_, this);
  lua_pushcclosure(L_, PrintThunk, 1);
  lua_setglobal(L_, "print");

  // `require` asks only the preload table and then the script reader: no
  // search of the file system, no native libraries.
  lua_getglobal(L_, "package");
  lua_getfield(L_, -1, "loaders");
  lua_createtable(L_, 2, 0);
  // Builds a new loaders table: entry 1 is the old entry 1, the preload searcher, and entry 2 is
  // LoaderThunk. The standard file and native library searchers are left behind with the old
  // table.
  lua_rawgeti(L_, -2, 1);
  lua_rawseti(L_, -2, 1);
  lua_pushlightuserdata(L_, this);
  lua_pushcclosure(L_, LoaderThunk, 1);
  lua_rawseti(L_, -2, 2);
  lua_setfield(L_, -3, "loaders");
  lua_pop(L_, 2);
}

LuaState::~LuaState() {
  core_->Close();  // references still held elsewhere turn into no-ops
  // Members are destroyed after this body, so the object table and class registry still exist
  // while closing the state runs finalizers.
  lua_close(L_);   // collects every handle, releasing owned objects
}

LuaState& LuaState::From(lua_State* L) {
  // Coroutines share one registry with their main state, so the lookup works from any of them.
  lua_pushlightuserdata(L, const_cast<char*>(&kStateKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* state = static_cast<LuaState*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  if (state == nullptr) throw std::logic_error("lua_State not owned by a LuaState");
  return *state;
}

void LuaState::OpenNativeModules(lua_CFunction protobufOpener) {
  if (protobufOpener != nullptr) {
    OpenModule(L_, protobufOpener, "pb");
    lua_getfield(L_, LUA_REGISTRYINDEX, "_LOADED");
    lua_getfield(L_, -1, "pb");
    // The opener's result now lies under _LOADED. It is stored only if the opener left no "pb"
    // entry and returned something other than nil.
    const bool registered = !lua_isnil(L_, -1);
    lua_pop(L_, 1);
    if (!registered && !lua_isnil(L_, -2)) {
      lua_pushvalue(L_, -2);
      lua_setfield(L_, -2, "pb");
    }
    lua_pop(L_, 2);
  }
  OpenModule(L_, luaopen_bit, "bit");
  lua_pop(L_, 1);
  lua_getfield(L_, LUA_REGISTRYINDEX, "_LOADED");
  OpenModule(L_, luaopen_cjson, "cjson");
  lua_setfield(L_, -2, "cjson");
  // Empties the whole stack, including anything the caller had left on it.
  lua_settop(L_, 0);
}

void LuaState::SetErrorSink(ErrorSink sink) { core_->errorSink = sink ? std::move(sink) : DefaultErrorSink; }

void LuaState::SetErrorBreak(std::function<void(lua_State*)> onError) { core_->errorBreak = std::move(onError); }

// An empty sink silences `print`, since PrintThunk skips the call; SetErrorSink instead returns to
// its default.
void LuaState::SetPrintSink(PrintSink sink) { print_ = std::move(sink); }

void LuaState::SetScriptReader(std::shared_ptr<ScriptReader> reader) { reader_ = std::move(reader); }

int LuaState::PrintThunk(lua_State* L) {
  auto& self = *static_cast<LuaState*>(lua_touserdata(L, lua_upvalueindex(1)));
  return CatchExcept(L, [&] {
    const std::string line = FormatPrintLine(L, 1, lua_gettop(L));
    if (self.print_) self.print_(line);
    return 0;
  });
}

int LuaState::LoaderThunk(lua_State* L) {
  auto& self = *static_cast<LuaState*>(lua_touserdata(L, lua_upvalueindex(1)));
  // Checked before any C++ object is built, because a Lua error may leave by a long jump that
  // skips destructors.
  const char* required = luaL_checkstring(L, 1);
  return CatchExcept(L, [&] {
    std::string name = required;
    std::replace(name.begin(), name.end(), '.', '/');
    if (!self.reader_) {
      // A loader that returns a string reports "not found"; `require` adds the text to its final
      // error message.
      lua_pushliteral(L, "\n\tno script reader");
      return 1;
    }
    std::optional<std::string> chunk = self.reader_->Read(name);
    if (!chunk) {
      const std::string description = self.reader_->Describe(name);
      lua_pushlstring(L, description.data(), description.size());
      return 1;
    }
    // The "@" marks a file name, so `require "a.b"` reports errors as "a/b.lua:LINE:".
    const std::string chunkName = "@" + name + ".lua";
    if (luaL_loadbuffer(L, chunk->data(), chunk->size(), chunkName.c_str()) != 0) {
      Raise(L, std::string("error loading module '") + required + "' from script reader:\n\t" +
                   lua_tostring(L, -1));
    }
    return 1;
  });
}

void LuaState::LoadChunk(std::string_view chunk, const std::string& chunkName) {
  // Success leaves the compiled function on top for the ProtectedCall that follows. A syntax error
  // has no traceback, as nothing has run yet.
  if (luaL_loadbuffer(L_, chunk.data(), chunk.size(), chunkName.c_str()) != 0) {
    std::string message = lua_tostring(L_, -1);
    lua_pop(L_, 1);
    throw LuaError(message);
  }
}

int LuaState::RunChunk(std::string_view name) {
  const std::string moduleName(name);
  if (!reader_) throw LuaError("cannot open " + moduleName + ": no script reader");
  // The name is passed on unchanged; dots become slashes only in `require`.
  std::optional<std::string> chunk = reader_->Read(moduleName);
  if (!chunk) {
    throw LuaError("cannot open " + moduleName + ": No such file or directory" + reader_->Describe(moduleName));
  }
  const int base = lua_gettop(L_);
  LoadChunk(*chunk, "@" + moduleName + ".lua");
  ProtectedCall(0, LUA_MULTRET);
  // The call consumes the function, so whatever lies above `base` is results: base 2 and top 5
  // mean 3.
  return lua_gettop(L_) - base;
}

int LuaState::DoString(std::string_view code, std::string_view chunkName) {
  const int base = lua_gettop(L_);
  LoadChunk(code, std::string(chunkName));
  ProtectedCall(0, LUA_MULTRET);
  return lua_gettop(L_) - base;
}

void LuaState::ProtectedCall(int nargs, int nresults) {
  std::string message, traceback;
  if (!detail::ProtectedCall(*core_, L_, nargs, nresults, message, traceback)) {
    throw LuaError(message, std::move(traceback));
  }
}

std::size_t LuaState::CollectReleasedRefs() {
  const std::vector<int> refs = core_->TakeReleased();
  // Holders only queue their references; luaL_unref changes the registry, so it is left to the
  // thread that runs the state.
  for (int ref : refs) luaL_unref(L_, LUA_REGISTRYINDEX, ref);
  return refs.size();
}

ScriptFunction LuaState::GetFunction(std::string_view dottedName) {
  TESSERA_LUA_STACK_CHECK(L_, 0);
  const int base = lua_gettop(L_);
  // Each pass replaces the table on top with one of its fields. "main.tip" reads "main" from the
  // globals, then "tip" from that table; raw reads keep __index metamethods from running.
  lua_pushvalue(L_, LUA_GLOBALSINDEX);
  while (!dottedName.empty() && lua_istable(L_, -1)) {
    const auto dot = dottedName.find('.');
    const std::string_view part = dottedName.substr(0, dot);
    dottedName = dot == std::string_view::npos ? std::string_view{} : dottedName.substr(dot + 1);
    lua_pushlstring(L_, part.data(), part.size());
    lua_rawget(L_, -2);
    lua_remove(L_, -2);
  }
  // If a step meets something other than a table, part of the name is left over and the result is
  // an empty function.
  ScriptFunction fn = dottedName.empty() ? ScriptFunction::FromStack(L_, -1) : ScriptFunction();
  lua_settop(L_, base);
  return fn;
}

}  // namespace tessera::lua
