#pragma once
// The names a stopped script's frame sees, for code an editor runs in it:
// its visible locals and upvalues (inner names shadowing outer ones), the
// globals otherwise. Assignments to the frame's names reach the frame, so
// `hp = 100` typed while stopped is what the script finds when it goes on.
//
// The frame may belong to another thread than the one running the code (a
// coroutine's resumer): values are moved between the two.

#include <string>

struct lua_State;

namespace tessera::debugger {

struct FrameRef {
  lua_State* thread = nullptr;
  int level = -1;  // -1: no frame, globals only
};

// Runs `code`, an expression or else a statement, on `runner`. Leaves one
// value on top of `runner`: the result, or the error message when false.
bool EvaluateInFrame(lua_State* runner, FrameRef frame, const std::string& code);

// Assign the value on top of `runner` (popped) to the frame's visible local
// or to its function's upvalue of that name; false when it has none.
bool SetFrameLocal(lua_State* runner, FrameRef frame, const std::string& name);
bool SetFrameUpvalue(lua_State* runner, FrameRef frame, const std::string& name);

}  // namespace tessera::debugger
