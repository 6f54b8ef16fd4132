#pragma once
// Internal: the part of a LuaState that script references share, so that a
// reference outliving its state, or dropped on another thread, stays safe.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lua/callback_holder.h"

struct lua_State;

namespace tessera::lua::detail {

struct StateCore {
  using ErrorSink = std::function<void(std::string_view message, std::string_view traceback)>;

  // The main thread of the state; null once the state is closing. Written on
  // the main thread under `mutex`; calls read it on the main thread.
  lua_State* L = nullptr;
  ErrorSink errorSink;
  int messageHandlerRef = -2;  // registry ref of the traceback message handler
  std::string lastTraceback;   // set by the message handler, read right after the call
  // Called by the message handler with the erring thread, its stack still whole (a debugger).
  std::function<void(lua_State*)> errorBreak;
  // The argument error being raised and its note (argument_error.h), which
  // the message handler puts before the traceback.
  std::string argumentErrorMessage;
  std::string argumentErrorNote;

  // Registry references dropped since the last collection.
  void QueueRelease(int ref) {
    std::lock_guard lock(mutex);
    if (L != nullptr) {
      released.push_back(ref);
      holders.erase(ref);
      anyReleased.store(true, std::memory_order_release);
    }
  }
  // Who holds the function behind a registry reference, until it is dropped.
  void NoteHolder(int ref, CallbackHolder holder) {
    std::lock_guard lock(mutex);
    if (L != nullptr) holders[ref] = std::move(holder);
  }
  std::vector<std::pair<int, CallbackHolder>> Holders() {
    std::lock_guard lock(mutex);
    return {holders.begin(), holders.end()};
  }
  std::vector<int> TakeReleased() {
    std::vector<int> taken;
    if (!anyReleased.load(std::memory_order_acquire)) return taken;  // the usual frame: nothing to free
    std::lock_guard lock(mutex);
    taken.swap(released);
    anyReleased.store(false, std::memory_order_relaxed);
    return taken;
  }
  void Close() {
    std::lock_guard lock(mutex);
    L = nullptr;
    released.clear();
    holders.clear();
  }

  std::mutex mutex;
  std::vector<int> released;
  std::unordered_map<int, CallbackHolder> holders;
  std::atomic<bool> anyReleased{false};
};

// Calls the function below `nargs` arguments at the top of L's stack with the
// traceback message handler. On success leaves `nresults` results (or all
// with LUA_MULTRET) and returns true; on failure leaves nothing and fills
// `message` and `traceback`.
bool ProtectedCall(StateCore& core, lua_State* L, int nargs, int nresults, std::string& message,
                   std::string& traceback);

// The cheaper form for callers that build the call themselves: push the
// message handler first (PushMessageHandler), then the function and its
// arguments, and pass the handler's stack index. On failure the error value
// is popped; the handler stays on the stack either way.
void PushMessageHandler(StateCore& core, lua_State* L);
bool CallWithHandlerAt(StateCore& core, lua_State* L, int handler, int nargs, int nresults, std::string& message,
                       std::string& traceback);
// After a failed lua_pcall with the handler: the message and traceback of
// the error on top of the stack, which is popped.
void TakeCallError(StateCore& core, lua_State* L, std::string& message, std::string& traceback);

}  // namespace tessera::lua::detail
