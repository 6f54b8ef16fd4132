#pragma once
// Who keeps a script function the framework holds: the object it was handed
// to (its class and name) and the member it came through. ScriptFunction
// notes one for every function it references, so a census can name the
// script functions native objects keep alive, and whether their holder is
// already gone (a destroyed scene object whose callback still sits in a
// list elsewhere keeps the whole closure, and all it reaches, alive).

#include <memory>
#include <string>

#include "engine/core/object.h"

struct lua_State;

namespace tessera::lua {

class LuaState;

struct CallbackHolder {
  std::string ownerClass;  // "UIButton"; a static member's class; empty when unknown
  std::string ownerName;   // an engine object's name (a component's: its scene object's)
  std::string event;       // the member the function came through: "AddOnClick"
  std::weak_ptr<engine::Object> engineOwner;  // engine owners only
  bool engineOwned = false;

  // An engine owner destroyed or freed since.
  bool ownerGone() const;
  // "UIButton 'OK' AddOnClick"; "host" for functions the host took itself.
  std::string Describe() const;
};

// The holder of a function being referenced now: the bound member running
// on L (a method, a property setter, a static or a plain C function) and
// the object handle it was called on, if any.
CallbackHolder DescribeCaller(lua_State* L, LuaState& state);

}  // namespace tessera::lua
