#pragma once
// Which coroutine resumed which: Lua 5.1 keeps no link from a running
// coroutine to the thread that resumed it, so a debugger that wants to show
// a coroutine's callers routes coroutine.resume and the functions made by
// coroutine.wrap through a call that records the resuming thread. The
// results, errors and messages scripts see stay those of the originals.

#include <vector>

struct lua_State;

namespace tessera::debugger {

class ResumerChain {
 public:
  // Replaces coroutine.resume and coroutine.wrap of the state; functions
  // scripts kept from before are not tracked.
  explicit ResumerChain(lua_State* L);
  ResumerChain(const ResumerChain&) = delete;
  ResumerChain& operator=(const ResumerChain&) = delete;

  // The threads inside a resume right now, the outermost (usually the main
  // thread) first; the last one resumed the running coroutine.
  std::vector<lua_State*> Resumers() const;

  // Lives in the state, so functions scripts kept outlive us safely.
  struct Record;

 private:
  Record* record_ = nullptr;
};

}  // namespace tessera::debugger
