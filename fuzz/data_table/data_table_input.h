#pragma once
// One fuzz input of the data-table reader: the bytes are a table file (4 tag
// bytes and a zip archive) read for the table "item". Errors are expected; a
// crash or hang is a fault. Shared by the fuzz target and the corpus test.

#include <cstdint>
#include <span>

#include "script_package/lua_zip.h"
#include "io/zip_archive.h"

namespace tessera::fuzz {

inline void ReadTableInput(std::span<const uint8_t> data) {
  try {
    (void)LuaZip::ReadTable(data, "item");
  } catch (const ZipError&) {
  }
}

}  // namespace tessera::fuzz
