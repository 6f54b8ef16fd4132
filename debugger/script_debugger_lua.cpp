/*
 * Runs from Lua's line hook and an error callback: each decides whether to stop, and a stop calls
 * the handler synchronously, so the script waits on the C++ stack until the handler returns.
 * During a stop, scopes and expandable values are handed out as numbered references into a
 * container list, with the Lua values themselves held in a registry table. Both are discarded when
 * the stop ends, so a reference is valid for one stop. The resume calls just record what to do
 * next; the hook acts on it at later lines. Code evaluated during a stop cannot cause a second
 * one, because the hook and the error callback return early while isStopped is set.
 */
#include "debugger/script_debugger.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "debugger/frame_scope.h"
#include "debugger/resumer_chain.h"
#include "lua/class_registry.h"
#include "lua/lua_api.h"
#include "lua/lua_state.h"
#include "lua/state_core.h"

namespace tessera::debugger {
namespace {

// Limits on what one expansion or one string value shows, so that a huge table or text doesn't
// swamp the reader.
constexpr std::size_t kMaxChildren = 1000;
constexpr std::size_t kMaxString = 200;

// Lua marks file chunks with '@' and named ones with '=': "@game/tour.lua" gives "game/tour.lua".
// A chunk loaded from plain text has its own text as source and gives an empty name, which
// EndsWithPath refuses.
std::string ChunkOf(const char* source) {
  if (source == nullptr || (*source != '@' && *source != '=')) return {};
  return source + 1;
}

bool EndsWithPath(const std::string& path, const std::string& chunk) {
  if (chunk.empty() || path.size() < chunk.size()) return false;
  if (path.compare(path.size() - chunk.size(), chunk.size(), chunk) != 0) return false;
  if (path.size() == chunk.size()) return true;
  // The match must begin at a directory boundary. For chunk "game/tour.lua", "/work/game/tour.lua"
  // matches because '/' comes before it, while "/work/mygame/tour.lua" has 'y' there and does not.
  const char before = path[path.size() - chunk.size() - 1];
  return before == '/' || before == '\\';
}

// Counts active calls, C functions included, by asking for levels until Lua has none left; the
// cost grows with the depth of the stack.
int Depth(lua_State* T) {
  lua_Debug ar;
  int depth = 0;
  while (lua_getstack(T, depth, &ar)) ++depth;
  return depth;
}

// True when the thread has given up running: yielded, finished or failed.
bool HasLeft(lua_State* T) {
  lua_Debug ar;
  // A yielded or failed coroutine has a nonzero status. A finished one has status 0 again, so it
  // is recognised by having no active call left.
  return lua_status(T) != 0 || !lua_getstack(T, 0, &ar);
}

std::string Quoted(const char* text, std::size_t size) {
  std::string out = "\"";
  // The limit counts bytes of the source text, not of the escaped output: a 250-byte string shows
  // its first 200 bytes, then "..." before the closing quote.
  for (std::size_t i = 0; i < size && i < kMaxString; ++i) {
    switch (text[i]) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += text[i];
    }
  }
  if (size > kMaxString) out += "...";
  return out + "\"";
}

std::string Address(const char* kind, const void* p) {
  char text[64];
  std::snprintf(text, sizeof text, "%s: %p", kind, p);
  return text;
}

// Called through lua_pcall with the object at 1 and the key at 2. Using lua_gettable rather than a
// raw read lets metamethods supply the value, and an error they raise ends in the pcall.
int IndexField(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}

}  // namespace

struct ScriptDebugger::Impl {
  enum class Step { None, In, Over, Out, Pause };
  // A frame of the stopped coroutine or of one of the threads resuming it.
  using Frame = FrameRef;
  // What a reference stands for. Locals and Upvalues use the frame, Value uses the index, and
  // Globals needs neither.
  struct Container {
    enum class Kind { Locals, Upvalues, Globals, Value } kind;
    Frame frame;
    int value = 0;  // index in the stop's value table
  };

  Impl(lua::LuaState& s, StopHandler handler)
      : state(s), core(s.core()), L(s.L()), onStop(std::move(handler)), resumers(s.L()) {}

  // Lua's hook is a plain C function without a user pointer, so it finds the debugger through this
  // static. Coroutines may keep the hook after the debugger is gone; the null test then makes it
  // do nothing.
  static Impl* active;
  static void LineHook(lua_State* T, lua_Debug* ar) {
    if (ar->event == LUA_HOOKLINE && active != nullptr) active->OnLine(T, ar);
  }

  lua::LuaState& state;
  // Shared ownership keeps this readable even if the state goes first; the destructor asks alive()
  // before it touches Lua.
  std::shared_ptr<lua::detail::StateCore> core;
  lua_State* L;
  StopHandler onStop;
  ResumerChain resumers;

  std::unordered_map<std::string, std::vector<Breakpoint>> byPath;
  std::unordered_set<int> lines;
  // Lookup results by raw chunk source, null for chunks without breakpoints. The pointers lead
  // into byPath, so this must be emptied whenever byPath changes.
  std::unordered_map<std::string, const std::vector<Breakpoint>*> bySource;
  bool breakOnErrors = false;

  Step step = Step::None;
  lua_State* stepThread = nullptr;
  // Registry reference that keeps the stepped coroutine from being collected while stepThread
  // points to it.
  int stepThreadRef = LUA_NOREF;
  int stepDepth = 0;

  bool isStopped = false;
  bool resume = false;
  lua_State* stopThread = nullptr;
  // Level of the first frame shown: 0 for a stop in the hook, 1 for an error.
  int base = 0;
  std::vector<Frame> frames;
  int valuesRef = LUA_NOREF;
  int nextValue = 0;
  std::vector<Container> containers;

  bool alive() const { return core->L != nullptr; }

  const std::vector<Breakpoint>* BreakpointsFor(const char* source) {
    auto cached = bySource.find(source);
    if (cached != bySource.end()) return cached->second;
    const std::string chunk = ChunkOf(source);
    const std::vector<Breakpoint>* found = nullptr;
    for (const auto& [path, list] : byPath) {
      if (EndsWithPath(path, chunk)) found = &list;
    }
    // Misses are stored too, so a chunk without breakpoints is compared with the paths just once.
    bySource.emplace(source, found);
    return found;
  }

  // With a step begun at depth 3, lines of a called function run at depth 4 and are passed over.
  // Stepping over ends at depth 3 or less, stepping out at 2 or less. Lines of another thread
  // count only once the stepped one has left; a coroutine it resumes therefore runs through, as
  // the resuming thread still has its calls.
  bool StepDone(lua_State* T, bool outward) {
    if (T != stepThread) return HasLeft(stepThread);
    const int depth = Depth(T);
    return outward ? depth < stepDepth : depth <= stepDepth;
  }

  void OnLine(lua_State* T, lua_Debug* ar) {
    if (isStopped) return;
    bool stop = false;
    StopReason reason = StopReason::Step;
    switch (step) {
      case Step::None: break;
      case Step::In: stop = true; break;
      case Step::Pause: stop = true; reason = StopReason::Pause; break;
      case Step::Over: stop = StepDone(T, false); break;
      case Step::Out: stop = StepDone(T, true); break;
    }
    // A step that isn't done yet falls through to the breakpoints, so one inside a stepped-over
    // call still stops. A finished step skips this check and no condition is evaluated.
    if (!stop) {
      // The line number is tested before lua_getinfo because this runs for each line a script
      // executes.
      if (!lines.contains(ar->currentline) || !lua_getinfo(T, "S", ar)) return;
      const auto* list = BreakpointsFor(ar->source);
      if (list == nullptr) return;
      const auto hit = std::find_if(list->begin(), list->end(), [&](const Breakpoint& b) {
        return b.line == ar->currentline && (b.condition.empty() || ConditionHolds(T, b.condition));
      });
      if (hit == list->end()) return;
      reason = StopReason::Breakpoint;
    }
    Stop(T, 0, reason, {});
  }

  void OnError(lua_State* T) {
    if (!breakOnErrors || isStopped) return;
    std::string message;
    // An error value that is neither string nor number gives null here, and the stop is reported
    // with an empty message.
    if (const char* text = lua_tostring(T, 1)) message = text;
    Stop(T, 1, StopReason::Error, message);
  }

  void ClearStep() {
    step = Step::None;
    if (stepThreadRef != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, stepThreadRef);
    stepThreadRef = LUA_NOREF;
    stepThread = nullptr;
  }

  void Stop(lua_State* T, int level, StopReason reason, const std::string& text) {
    // Whatever caused the stop, an unfinished step is dropped; the handler has to ask for a new
    // one.
    ClearStep();
    isStopped = true;
    resume = false;
    stopThread = T;
    base = level;
    frames = FramesFrom(T, level);
    // The table is anchored in the registry rather than left on the stack, so evaluations can
    // restore the stack top without losing values that references point to.
    lua_newtable(T);
    valuesRef = luaL_ref(T, LUA_REGISTRYINDEX);
    nextValue = 0;
    containers.clear();
    // The script stays suspended inside this call. Everything prepared above must be in place
    // before it, and the cleanup below makes the references handed out invalid.
    onStop(reason, text);
    luaL_unref(T, LUA_REGISTRYINDEX, valuesRef);
    valuesRef = LUA_NOREF;
    containers.clear();
    frames.clear();
    isStopped = false;
    if (!resume) ClearStep();  // the handler gave up (the editor left): run on
  }

  void Resume(Step mode) {
    // With no script stopped only a pause request has an effect, at the next line the hook sees;
    // the other modes are ignored.
    if (!isStopped) {
      if (mode == Step::Pause) step = Step::Pause;
      return;
    }
    resume = true;
    step = mode;
    if (mode == Step::Over || mode == Step::Out) {
      lua_pushthread(stopThread);
      stepThreadRef = luaL_ref(stopThread, LUA_REGISTRYINDEX);
      stepThread = stopThread;
      // Subtracting base leaves out the level above the first shown frame at an error stop: a
      // stack of 5 with base 1 gives depth 4, the depth of the failing function itself.
      stepDepth = Depth(stopThread) - base;
    }
  }

  // The stopped thread's frames from `level` on, then those of the threads
  // that resumed it, innermost first, each from its first script frame.
  std::vector<Frame> FramesFrom(lua_State* T, int level) const {
    std::vector<Frame> out;
    lua_Debug ar;
    for (; lua_getstack(T, level, &ar); ++level) out.push_back({T, level});
    const auto chain = resumers.Resumers();
    // The record lists the outermost thread first, so it is walked backwards to continue the stack
    // inwards to outwards.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      lua_State* R = *it;
      if (R == T) continue;
      int first = 0;
      while (lua_getstack(R, first, &ar) && lua_getinfo(R, "S", &ar) && *ar.what == 'C') ++first;
      for (int l = first; lua_getstack(R, l, &ar); ++l) out.push_back({R, l});
    }
    return out;
  }

  // Frame ids start at 1. Zero or an id out of range gives an empty frame, which the readers
  // recognise by its null thread.
  Frame FrameOf(int frameId) const {
    if (frameId < 1 || frameId > static_cast<int>(frames.size())) return {};
    return frames[frameId - 1];
  }

  // References are positions plus one, which leaves 0 free to mean "not expandable".
  int AddContainer(Container c) {
    containers.push_back(c);
    return static_cast<int>(containers.size());
  }

  // Keeps the value at `index` for later expansion; 0 when not kept.
  int Keep(lua_State* T, int index) {
    // There is no value table while a script is running, so a result evaluated then cannot be
    // expanded.
    if (valuesRef == LUA_NOREF) return 0;
    // Made absolute first, because the pushes below would shift what a negative index means.
    index = index < 0 ? lua_gettop(T) + index + 1 : index;
    lua_rawgeti(T, LUA_REGISTRYINDEX, valuesRef);
    lua_pushvalue(T, index);
    lua_rawseti(T, -2, ++nextValue);
    lua_pop(T, 1);
    // The value's index and its reference are separate counts: after Scopes has taken references 1
    // to 3, the first table kept is value 1 with reference 4.
    return AddContainer({.kind = Container::Kind::Value, .value = nextValue});
  }

  const lua::ClassInfo* HandleClass(lua_State* T, int index) const {
    if (lua_type(T, index) != LUA_TUSERDATA) return nullptr;
    return state.objects().ClassOf(T, index, nullptr);
  }

  // Tables and living native objects are kept, not opened, so a table that contains itself causes
  // no endless recursion; each level is read when its reference is asked for.
  VariableInfo Describe(lua_State* T, int index, std::string name) {
    index = index < 0 ? lua_gettop(T) + index + 1 : index;
    VariableInfo v{.name = std::move(name), .type = luaL_typename(T, index)};
    switch (lua_type(T, index)) {
      case LUA_TNIL: v.value = "nil"; break;
      case LUA_TBOOLEAN: v.value = lua_toboolean(T, index) ? "true" : "false"; break;
      case LUA_TNUMBER:
        // lua_tostring turns a number into a string in place, so a copy is converted and the
        // original slot stays a number.
        lua_pushvalue(T, index);
        v.value = lua_tostring(T, -1);
        lua_pop(T, 1);
        break;
      case LUA_TSTRING: {
        std::size_t size = 0;
        const char* text = lua_tolstring(T, index, &size);
        v.value = Quoted(text, size);
        break;
      }
      case LUA_TTABLE:
        v.value = Address("table", lua_topointer(T, index));
        v.reference = Keep(T, index);
        break;
      case LUA_TFUNCTION: {
        lua_Debug ar;
        lua_pushvalue(T, index);
        // The '>' makes lua_getinfo take the function from the stack, hence the copy. A script
        // function shows as "function game/tour.lua:12", the line where its definition starts.
        lua_getinfo(T, ">S", &ar);
        v.value = *ar.what == 'C' ? Address("function", lua_topointer(T, index))
                                  : "function " + ChunkOf(ar.source) + ":" + std::to_string(ar.linedefined);
        break;
      }
      case LUA_TUSERDATA:
        if (const auto* cls = HandleClass(T, index)) {
          v.type = cls->name;
          // A handle whose object is gone still has its class but gets no reference, so its
          // properties are not read.
          if (state.objects().IsObjectExist(T, index)) {
            v.value = cls->name;
            v.reference = Keep(T, index);
          } else {
            v.value = cls->name + " (destroyed)";
          }
        } else {
          v.value = Address("userdata", lua_topointer(T, index));
        }
        break;
      default: v.value = Address(luaL_typename(T, index), lua_topointer(T, index));
    }
    return v;
  }

  // Values of a frame in another thread are read onto the stopped thread,
  // the only one that may run code (native objects' properties).
  std::vector<VariableInfo> Locals(Frame frame) {
    std::vector<VariableInfo> out;
    lua_Debug ar;
    if (frame.thread == nullptr || !lua_getstack(frame.thread, frame.level, &ar)) return out;
    for (int i = 1;; ++i) {
      const char* name = lua_getlocal(frame.thread, &ar, i);
      if (name == nullptr) break;
      lua_xmove(frame.thread, stopThread, 1);
      // Names starting with '(' are Lua's internal slots, such as a loop's hidden control values.
      if (*name != '(') out.push_back(Describe(stopThread, -1, name));
      lua_pop(stopThread, 1);
    }
    return out;
  }

  // Pushes the function running in `frame` onto the stopped thread; false
  // (nothing pushed) when none.
  bool PushFunction(Frame frame) {
    lua_Debug ar;
    if (frame.thread == nullptr || !lua_getstack(frame.thread, frame.level, &ar)) return false;
    lua_getinfo(frame.thread, "f", &ar);
    lua_xmove(frame.thread, stopThread, 1);
    return true;
  }

  std::vector<VariableInfo> Upvalues(Frame frame) {
    std::vector<VariableInfo> out;
    lua_State* T = stopThread;
    if (!PushFunction(frame)) return out;
    const int fn = lua_gettop(T);
    for (int i = 1;; ++i) {
      const char* name = lua_getupvalue(T, fn, i);
      if (name == nullptr) break;
      // Upvalues of C functions have an empty name.
      out.push_back(Describe(T, -1, *name ? name : "?"));
      lua_pop(T, 1);
    }
    lua_pop(T, 1);
    return out;
  }

  // `table` must be an absolute index, since the traversal pushes onto the stack.
  std::vector<VariableInfo> TableChildren(lua_State* T, int table) {
    struct Entry {
      bool numeric;
      double number;
      VariableInfo v;
    };
    std::vector<Entry> entries;
    lua_pushnil(T);
    while (lua_next(T, table) != 0) {
      // Reached when a further entry follows the 1000th; key and value are popped because the
      // traversal ends early. Lua's traversal order decides which entries are kept, and sorting
      // comes after.
      if (entries.size() == kMaxChildren) {
        lua_pop(T, 2);
        break;
      }
      Entry e{.numeric = lua_type(T, -2) == LUA_TNUMBER, .number = 0};
      std::string name;
      if (e.numeric) {
        e.number = lua_tonumber(T, -2);
        // Converting the key itself to a string would confuse lua_next, so a copy is used.
        lua_pushvalue(T, -2);
        name = std::string("[") + lua_tostring(T, -1) + "]";
        lua_pop(T, 1);
      } else if (lua_type(T, -2) == LUA_TSTRING) {
        name = lua_tostring(T, -2);
      } else {
        name = "[" + Describe(T, -2, "").value + "]";
      }
      e.v = Describe(T, -1, std::move(name));
      entries.push_back(std::move(e));
      lua_pop(T, 1);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      // Numeric keys come first, by value, so [2] precedes [10]; the rest follow by name.
      if (a.numeric != b.numeric) return a.numeric;
      return a.numeric ? a.number < b.number : a.v.name < b.v.name;
    });
    std::vector<VariableInfo> out;
    for (auto& e : entries) out.push_back(std::move(e.v));
    return out;
  }

  // A published object's properties, read as a script would.
  std::vector<VariableInfo> HandleChildren(lua_State* T, int handle, const lua::ClassInfo& cls) {
    // The names are gathered before a property is read, so script or native code run by a getter
    // cannot disturb the traversal.
    std::vector<std::string> names;
    lua_rawgeti(T, LUA_REGISTRYINDEX, cls.propsRef);
    const int props = lua_gettop(T);
    if (lua_istable(T, props)) {
      lua_pushnil(T);
      while (lua_next(T, props) != 0) {
        if (lua_type(T, -2) == LUA_TSTRING) names.emplace_back(lua_tostring(T, -2));
        lua_pop(T, 1);
      }
    }
    lua_pop(T, 1);
    std::sort(names.begin(), names.end());
    std::vector<VariableInfo> out;
    for (const auto& name : names) {
      lua_pushcfunction(T, IndexField);
      lua_pushvalue(T, handle);
      lua_pushstring(T, name.c_str());
      if (lua_pcall(T, 2, 1, 0) == 0) {
        out.push_back(Describe(T, -1, name));
      } else {
        // A getter that fails becomes an entry with its message, and the remaining properties are
        // still listed.
        const char* error = lua_tostring(T, -1);
        out.push_back({.name = name, .value = error ? error : "error", .type = "error"});
      }
      lua_pop(T, 1);
    }
    return out;
  }

  std::vector<VariableInfo> Variables(int reference) {
    if (!isStopped || reference <= 0 || reference > static_cast<int>(containers.size())) return {};
    // A copy, because describing the children can add containers and move the vector's storage.
    const Container c = containers[reference - 1];
    lua_State* T = stopThread;
    switch (c.kind) {
      case Container::Kind::Locals: return Locals(c.frame);
      case Container::Kind::Upvalues: return Upvalues(c.frame);
      case Container::Kind::Globals: {
        lua_pushvalue(T, LUA_GLOBALSINDEX);
        auto out = TableChildren(T, lua_gettop(T));
        lua_pop(T, 1);
        return out;
      }
      case Container::Kind::Value: {
        lua_rawgeti(T, LUA_REGISTRYINDEX, valuesRef);
        lua_rawgeti(T, -1, c.value);
        const int value = lua_gettop(T);
        std::vector<VariableInfo> out;
        if (lua_istable(T, value)) {
          out = TableChildren(T, value);
        } else if (const auto* cls = HandleClass(T, value)) {
          out = HandleChildren(T, value, *cls);
        }
        lua_pop(T, 2);
        return out;
      }
    }
    return {};
  }

  // A condition that fails to evaluate counts as false. Otherwise Lua's truth applies: "count - 3"
  // gives 0 when count is 3 and still stops, as just nil and false are false.
  bool ConditionHolds(lua_State* T, const std::string& condition) {
    const int top = lua_gettop(T);
    const bool ok = EvaluateInFrame(T, {T, 0}, condition);
    const bool holds = ok && lua_toboolean(T, -1);
    lua_settop(T, top);
    return holds;
  }

  bool SetVariable(int reference, const std::string& name, const std::string& expression, VariableInfo& result) {
    if (!isStopped || reference <= 0 || reference > static_cast<int>(containers.size())) {
      result = {.name = name, .value = "not stopped here", .type = "error"};
      return false;
    }
    const Container c = containers[reference - 1];
    lua_State* T = stopThread;
    const int top = lua_gettop(T);
    // Globals and kept values have no frame of their own, so their expressions see the top frame's
    // locals.
    const Frame context = c.frame.thread != nullptr ? c.frame : frames.empty() ? Frame{} : frames.front();
    bool ok = EvaluateInFrame(T, context, expression);
    const int value = lua_gettop(T);
    if (ok) {
      // The setters consume this copy; the original stays at `value` to be described as the
      // result.
      lua_pushvalue(T, value);
      switch (c.kind) {
        case Container::Kind::Locals: ok = SetFrameLocal(T, c.frame, name); break;
        case Container::Kind::Upvalues: ok = SetFrameUpvalue(T, c.frame, name); break;
        case Container::Kind::Globals: lua_setfield(T, LUA_GLOBALSINDEX, name.c_str()); break;
        case Container::Kind::Value: ok = SetField(T, c.value, name); break;
      }
      // If the stack is back at `value`, the setter left no message of its own, so a general one
      // is supplied.
      if (!ok && lua_gettop(T) == value) lua_pushfstring(T, "cannot set %s here", name.c_str());
    }
    if (ok) {
      result = Describe(T, value, name);
    } else {
      const char* error = lua_tostring(T, -1);
      result = {.name = name, .value = error ? error : "error", .type = "error"};
    }
    lua_settop(T, top);
    return ok;
  }

  // Sets a field of a kept table or native object, named as Variables names
  // it, to the value on top of the stopped thread (popped). Other keys are
  // not set. False leaves the error message on top.
  bool SetField(lua_State* T, int kept, const std::string& name) {
    const int valueIndex = lua_gettop(T);
    lua_pushcfunction(T, SetFieldCall);
    lua_rawgeti(T, LUA_REGISTRYINDEX, valuesRef);
    lua_rawgeti(T, -1, kept);
    lua_remove(T, -2);
    // Variables shows the number key 10 as "[10]", so such a name is turned back into a number.
    // "[true]" or a bracketed table address does not convert and is refused.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
      const std::string inner = name.substr(1, name.size() - 2);
      lua_pushlstring(T, inner.data(), inner.size());
      if (!lua_isnumber(T, -1)) {
        lua_settop(T, valueIndex - 1);
        lua_pushfstring(T, "cannot set %s here", name.c_str());
        return false;
      }
      const lua_Number key = lua_tonumber(T, -1);
      lua_pop(T, 1);
      lua_pushnumber(T, key);
    } else {
      lua_pushlstring(T, name.data(), name.size());
    }
    lua_pushvalue(T, valueIndex);
    // Removing the original leaves function, container, key and value in the order lua_pcall
    // expects. After a failure its message sits where the value was.
    lua_remove(T, valueIndex);
    const bool ok = lua_pcall(T, 3, 0, 0) == 0;
    return ok;
  }

  static int SetFieldCall(lua_State* L) {
    if (!lua_istable(L, 1) && lua_type(L, 1) != LUA_TUSERDATA) return luaL_error(L, "not a table or object");
    // Not a raw write, so a native object's setter or a table's __newindex runs; their errors
    // become the false result of SetField.
    lua_settable(L, 1);
    return 0;
  }
};

ScriptDebugger::Impl* ScriptDebugger::Impl::active = nullptr;

ScriptDebugger::ScriptDebugger(lua::LuaState& state, StopHandler onStop)
    : impl_(std::make_unique<Impl>(state, std::move(onStop))) {
  Impl::active = impl_.get();
  // Set before the scripts make coroutines, which take the hook of the
  // thread that creates them.
  lua_sethook(impl_->L, Impl::LineHook, LUA_MASKLINE, 0);
  state.SetErrorBreak([impl = impl_.get()](lua_State* T) { impl->OnError(T); });
}

ScriptDebugger::~ScriptDebugger() {
  // Coroutines made earlier carry their own copy of the hook, which the lua_sethook below doesn't
  // remove from them; clearing this static is what silences it there.
  if (Impl::active == impl_.get()) Impl::active = nullptr;
  if (impl_->alive()) {
    lua_sethook(impl_->L, nullptr, 0, 0);
    impl_->state.SetErrorBreak(nullptr);
    impl_->ClearStep();
  }
}

void ScriptDebugger::SetBreakpoints(const std::string& path, std::vector<Breakpoint> breakpoints) {
  if (breakpoints.empty()) {
    impl_->byPath.erase(path);
  } else {
    impl_->byPath[path] = std::move(breakpoints);
  }
  // Cached pointers may lead to a list just replaced or erased, and a cached miss may now have
  // breakpoints.
  impl_->bySource.clear();
  impl_->lines.clear();
  for (const auto& [_, list] : impl_->byPath) {
    for (const auto& b : list) impl_->lines.insert(b.line);
  }
}

void ScriptDebugger::SetBreakOnErrors(bool on) { impl_->breakOnErrors = on; }
// Turns false as soon as a resume call is made, though the handler hasn't returned yet, so a
// handler can wait on it.
bool ScriptDebugger::stopped() const { return impl_->isStopped && !impl_->resume; }
void ScriptDebugger::Continue() { impl_->Resume(Impl::Step::None); }
void ScriptDebugger::StepOver() { impl_->Resume(Impl::Step::Over); }
void ScriptDebugger::StepIn() { impl_->Resume(Impl::Step::In); }
void ScriptDebugger::StepOut() { impl_->Resume(Impl::Step::Out); }
void ScriptDebugger::Pause() { impl_->Resume(Impl::Step::Pause); }

std::vector<StackFrameInfo> ScriptDebugger::StackTrace() const {
  std::vector<StackFrameInfo> frames;
  if (!impl_->isStopped) return frames;
  for (std::size_t i = 0; i < impl_->frames.size(); ++i) {
    const auto [T, level] = impl_->frames[i];
    lua_Debug ar;
    if (!lua_getstack(T, level, &ar)) continue;
    lua_getinfo(T, "nSl", &ar);
    // The id comes from the position in the stored frames, not in the result, so skipping an entry
    // above doesn't shift the ids FrameOf looks up.
    StackFrameInfo f{.id = static_cast<int>(i) + 1, .chunk = ChunkOf(ar.source), .line = ar.currentline};
    if (ar.name != nullptr) {
      f.name = ar.name;
    } else if (*ar.what == 'm') {
      f.name = "main chunk";
    } else if (*ar.what == 'C') {
      f.name = "[C]";
    } else {
      f.name = "function <" + f.chunk + ":" + std::to_string(ar.linedefined) + ">";
    }
    if (*ar.what == 'C') f.chunk.clear();
    frames.push_back(std::move(f));
  }
  return frames;
}

// Each call adds three new references, valid until the stop ends. An unknown frame id still gives
// three scopes, with Locals and Upvalues empty.
std::vector<ScopeInfo> ScriptDebugger::Scopes(int frameId) {
  if (!impl_->isStopped) return {};
  const auto frame = impl_->FrameOf(frameId);
  using Kind = Impl::Container::Kind;
  return {{"Locals", impl_->AddContainer({.kind = Kind::Locals, .frame = frame})},
          {"Upvalues", impl_->AddContainer({.kind = Kind::Upvalues, .frame = frame})},
          {"Globals", impl_->AddContainer({.kind = Kind::Globals})}};
}

std::vector<VariableInfo> ScriptDebugger::Variables(int reference) { return impl_->Variables(reference); }

bool ScriptDebugger::SetVariable(int reference, const std::string& name, const std::string& expression,
                                 VariableInfo& result) {
  return impl_->SetVariable(reference, name, expression, result);
}

bool ScriptDebugger::Evaluate(const std::string& expression, int frameId, VariableInfo& result) {
  lua_State* T = impl_->isStopped ? impl_->stopThread : impl_->L;
  const auto frame = impl_->isStopped ? impl_->FrameOf(frameId) : FrameRef{};
  const int top = lua_gettop(T);
  const bool ok = EvaluateInFrame(T, frame, expression);
  if (ok) {
    result = impl_->Describe(T, -1, expression);
  } else {
    const char* error = lua_tostring(T, -1);
    result = {.name = expression, .value = error ? error : "error", .type = "error"};
  }
  // Drops the value or the error message. A result that can be expanded survives this, as Describe
  // has put it in the registry table.
  lua_settop(T, top);
  return ok;
}

}  // namespace tessera::debugger
