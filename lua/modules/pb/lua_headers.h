// The Lua 5.1 C API for the pb module's binding files, for both VMs we
// embed: LuaJIT's lua.hpp and PUC Lua's both give the API C linkage (the
// PUC library is compiled as C++ but exports its API as extern "C").
#pragma once

#include <lua.hpp>
