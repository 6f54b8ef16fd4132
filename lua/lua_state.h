#pragma once
// LuaState: owner of the process's Lua state (RAII) and of the binding
// layer around it: the object table, the published classes, the script
// reader behind `require`, the `print` and error sinks, and the queue of
// script references to release.
//
//   lua::LuaState state;
//   state.OpenNativeModules(luaopen_pb);        // pb, bit, cjson, stack emptied
//   state.SetScriptReader(std::make_shared<lua::FolderScriptReader>("scripts"));
//   int n = state.RunChunk("main");             // throws LuaError
//   ...
//   state.CollectReleasedRefs();                // once per frame
//
// Thread: the main thread only, except that ScriptRef/ScriptFunction may be
// dropped on any thread. Not movable: closures inside the state point at it.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lua/class_registry.h"
#include "lua/lua_api.h"
#include "lua/lua_error.h"
#include "lua/object_table.h"
#include "lua/script_function.h"
#include "lua/script_reader.h"

namespace tessera::lua {

template <class T>
class ClassBuilder;

class LuaState {
 public:
  // A script error from a callback: its message and the Lua traceback.
  using ErrorSink = std::function<void(std::string_view message, std::string_view traceback)>;
  // One line printed by the scripts' `print`.
  using PrintSink = std::function<void(std::string_view line)>;

  // Opens the standard libraries and installs `print` (to the engine log
  // until SetPrintSink) and the reader-backed `require` loader.
  LuaState();
  ~LuaState();
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  lua_State* L() const { return L_; }
  // The LuaState that owns `L` (or one of its coroutines).
  static LuaState& From(lua_State* L);

  // Opens the native modules in the host's order: the protobuf module (when
  // an opener is given; its result is stored in package.loaded["pb"] unless
  // it registered itself), `bit`, then `cjson` stored in package.loaded
  // ["cjson"]; finally empties the stack.
  void OpenNativeModules(lua_CFunction protobufOpener = nullptr);

  // Where script errors of callbacks go (default: the engine log as errors).
  void SetErrorSink(ErrorSink sink);
  // Called where a script error is raised, before the stack unwinds, with
  // the erring thread (the error value at index 1); empty removes it.
  void SetErrorBreak(std::function<void(lua_State*)> onError);
  // Where `print` goes (default: the engine log).
  void SetPrintSink(PrintSink sink);
  // The reader serving RunChunk and every `require`.
  void SetScriptReader(std::shared_ptr<ScriptReader> reader);
  ScriptReader* scriptReader() const { return reader_.get(); }

  // Runs the chunk `name` from the script reader with no arguments and leaves
  // all its results on the stack; returns their count. A missing chunk throws
  // LuaError("cannot open NAME: No such file or directory" + description),
  // a syntax or run-time error throws LuaError with its traceback.
  int RunChunk(std::string_view name);
  // Runs source text; leaves its results on the stack and returns their count.
  int DoString(std::string_view code, std::string_view chunkName = "=(string)");
  // Calls the function below `nargs` arguments at the top of the stack; a
  // script error becomes LuaError (with traceback) and leaves nothing.
  void ProtectedCall(int nargs, int nresults);

  // Frees the registry references that scripts' holders dropped since the
  // last call; returns how many. The host calls it once per frame.
  std::size_t CollectReleasedRefs();

  // The function at a dotted global path ("main.tip"), or an empty one.
  ScriptFunction GetFunction(std::string_view dottedName);
  // Looks the function up and calls it (errors go to the error sink).
  template <class... Args>
  bool CallGlobal(std::string_view dottedName, const Args&... args) {
    return GetFunction(dottedName).Call(args...);
  }

  // Publishes (or reopens) class T at a dotted path: "TcpClient" in the
  // global table, "engine.SceneObject" in the `engine` table.
  template <class T>
  ClassBuilder<T> Class(std::string_view dottedPath);
  // Pushes the global table at a dotted path, creating missing levels.
  void PushTable(std::string_view dottedPath) { PushNamespaceTable(L_, dottedPath); }

  ObjectTable& objects() { return *objects_; }
  ClassRegistry& classes() { return *classes_; }
  const std::shared_ptr<detail::StateCore>& core() const { return core_; }

 private:
  static int PrintThunk(lua_State* L);
  static int LoaderThunk(lua_State* L);
  void LoadChunk(std::string_view chunk, const std::string& chunkName);

  lua_State* L_ = nullptr;
  std::shared_ptr<detail::StateCore> core_;
  std::unique_ptr<ObjectTable> objects_;
  std::unique_ptr<ClassRegistry> classes_;
  std::shared_ptr<ScriptReader> reader_;
  PrintSink print_;
};

}  // namespace tessera::lua
