# Third-party libraries, all from Debian 12 packages (scripts/install-deps).

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
if(TESSERA_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TESSERA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# tessera::lua — the embedded Lua 5.1 VM, plus cjson linked by path because
# its pkg-config file would drag in the other VM.
add_library(tessera_lua_vm INTERFACE)
add_library(tessera::lua ALIAS tessera_lua_vm)
if(TESSERA_LUA STREQUAL "LuaJIT")
  pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
  target_link_libraries(tessera_lua_vm INTERFACE PkgConfig::LUAJIT)
  target_compile_definitions(tessera_lua_vm INTERFACE TESSERA_LUAJIT=1)
elseif(TESSERA_LUA STREQUAL "PUC")
  find_path(PUC_LUA_INCLUDE lua.h PATHS /usr/include/lua5.1 NO_DEFAULT_PATH REQUIRED)
  find_library(PUC_LUA_CXX NAMES lua5.1-c++ REQUIRED)
  target_include_directories(tessera_lua_vm INTERFACE ${PUC_LUA_INCLUDE})
  target_link_libraries(tessera_lua_vm INTERFACE ${PUC_LUA_CXX} m dl)
  # The C++ build raises Lua errors as C++ exceptions, so destructors run.
  target_compile_definitions(tessera_lua_vm INTERFACE TESSERA_PUC_LUA=1)
else()
  message(FATAL_ERROR "TESSERA_LUA must be LuaJIT or PUC")
endif()
find_library(LUA_CJSON_STATIC NAMES liblua5.1-cjson.a REQUIRED)
add_library(tessera_lua_cjson INTERFACE)
target_link_libraries(tessera_lua_cjson INTERFACE ${LUA_CJSON_STATIC})

# `bit` is built into LuaJIT; PUC Lua gets it from Lua BitOp.
add_library(tessera_lua_bit INTERFACE)
if(TESSERA_LUA STREQUAL "PUC")
  find_library(LUA_BITOP_STATIC NAMES liblua5.1-bitop.a REQUIRED)
  target_link_libraries(tessera_lua_bit INTERFACE ${LUA_BITOP_STATIC})
endif()
