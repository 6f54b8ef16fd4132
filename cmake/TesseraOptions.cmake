# Compiler warnings, sanitizers and the helpers every subsystem uses to declare
# its library and its tests.

add_library(tessera_warnings INTERFACE)
# Designated initializers leave the other members at their defaults on purpose.
target_compile_options(tessera_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)

if(TESSERA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Debug information is kept, compressed, in every linked program: a full tree
# of test programs otherwise takes several gigabytes of disk.
add_link_options(-Wl,--compress-debug-sections=zlib)

# A sanitized program is a third relative relocations; packed, they take a few
# hundred kilobytes instead of a hundred megabytes a program. Only for the
# sanitized trees: packed programs need a C library from 2022 on to start.
include(CheckLinkerFlag)
if(TESSERA_SANITIZE)
  check_linker_flag(CXX -Wl,-z,pack-relative-relocs TESSERA_LINKER_PACKS_RELOCS)
  if(TESSERA_LINKER_PACKS_RELOCS)
    add_link_options(-Wl,-z,pack-relative-relocs)
  endif()
endif()

# Linking a sanitized test program takes over a gigabyte of memory, so links
# get a pool of their own: as many at once as the memory holds, never all the
# compile jobs. TESSERA_LINK_JOBS (cache or environment) overrides it.
if(NOT DEFINED TESSERA_LINK_JOBS)
  if(DEFINED ENV{TESSERA_LINK_JOBS})
    set(linkJobs $ENV{TESSERA_LINK_JOBS})
  else()
    cmake_host_system_information(RESULT memoryMiB QUERY TOTAL_PHYSICAL_MEMORY)
    math(EXPR linkJobs "${memoryMiB} / 3072")
    if(linkJobs LESS 1)
      set(linkJobs 1)
    endif()
  endif()
  set(TESSERA_LINK_JOBS ${linkJobs} CACHE STRING "Programs linked at once")
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS tessera_link=${TESSERA_LINK_JOBS})
set(CMAKE_JOB_POOL_LINK tessera_link)

# In the fuzz build every project source reports its coverage to libFuzzer,
# so each target is guided through the code it drives, whichever library that
# lives in. Clang 14 cannot build coroutines with coverage and UBSan's
# indirect-call check together; that one check is left out there.
if(TESSERA_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link -fno-sanitize=function)
endif()

set(TESSERA_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

# A target that lists a source which is not there fails configuration, naming
# the file: a broken tree must never build green by leaving a target out.
function(tessera_sources_present name)
  foreach(src ${ARGN})
    if(NOT IS_ABSOLUTE ${src})
      set(src ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    get_source_file_property(generated ${src} GENERATED)
    string(FIND "${src}" "${CMAKE_BINARY_DIR}/" inBuild)
    if(NOT EXISTS ${src} AND NOT generated AND NOT inBuild EQUAL 0)
      message(FATAL_ERROR "${name}: missing source ${src}")
    endif()
  endforeach()
endfunction()

# tessera_add_folders(FOLDER ...): adds each listed folder, which must have
# its CMakeLists.txt, so a folder that lost it fails configuration instead
# of leaving its targets out; a folder beside them with a CMakeLists.txt
# that the list forgot fails too.
function(tessera_add_folders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt AND NOT child IN_LIST ARGN)
      file(RELATIVE_PATH shown ${TESSERA_ROOT} ${CMAKE_CURRENT_SOURCE_DIR}/${child})
      file(RELATIVE_PATH lister ${TESSERA_ROOT} ${CMAKE_CURRENT_LIST_FILE})
      message(FATAL_ERROR "folder ${shown} has a CMakeLists.txt but ${lister} does not list it")
    endif()
  endforeach()
  foreach(dir ${ARGN})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      file(RELATIVE_PATH shown ${TESSERA_ROOT} ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
      message(FATAL_ERROR "subsystem folder ${shown}: ${shown}/CMakeLists.txt is missing")
    endif()
    add_subdirectory(${dir})
  endforeach()
endfunction()

# tessera_library(NAME SOURCES ... DEPS ...)
# A static library whose public include root is the repository root, so
# headers are included as "engine/scene/scene_object.h".
function(tessera_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  tessera_sources_present(${name} ${ARG_SOURCES})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${TESSERA_ROOT})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE tessera_warnings)
endfunction()

# Every test labelled "lua" also hangs off this target, so the PUC Lua build
# can build just the Lua-level tests.
if(NOT TARGET tessera_lua_level_tests)
  add_custom_target(tessera_lua_level_tests)
endif()

# tessera_test(NAME SOURCES ... DEPS ... [LABELS ...])
# A GoogleTest executable registered with CTest, linked with the shared test
# support (testing/). Tests run from the build folder; TESSERA_SOURCE_DIR
# points at the repository for fixtures.
function(tessera_test name)
  if(NOT TESSERA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  tessera_sources_present(${name} ${ARG_SOURCES})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} tessera_testing GTest::gtest GTest::gmock GTest::gtest_main tessera_warnings)
  target_compile_definitions(${name} PRIVATE TESSERA_SOURCE_DIR="${TESSERA_ROOT}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
  if("lua" IN_LIST ARG_LABELS)
    add_dependencies(tessera_lua_level_tests ${name})
  endif()
endfunction()

# tessera_bench(NAME SOURCES ... DEPS ...): a Google Benchmark executable, built, never run by CTest.
function(tessera_bench name)
  if(NOT TESSERA_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  tessera_sources_present(${name} ${ARG_SOURCES})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main tessera_warnings)
  # scripts/bench finds every benchmark through this list.
  set_property(GLOBAL APPEND PROPERTY TESSERA_BENCHMARKS ${name})
endfunction()
