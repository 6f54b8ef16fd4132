// The Lua 5.1 C API for the pb module's binding files. LuaJIT is a C library
// (its lua.hpp wraps the headers in extern "C"); the PUC Lua we embed is
// compiled as C++, so its headers are included with C++ linkage.
#pragma once

#if defined(TESSERA_PUC_LUA)
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
#else
#include <lua.hpp>
#endif
