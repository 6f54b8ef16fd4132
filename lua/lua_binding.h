#pragma once
// Everything a `<name>_lua.cpp` binding file needs.

#include "lua/catch_except.h"
#include "lua/class_builder.h"
#include "lua/lua_api.h"
#include "lua/lua_state.h"
#include "lua/marshal.h"
#include "lua/object_table.h"
#include "lua/script_function.h"
#include "lua/stack_guard.h"
