#pragma once
// LuaZip: the data tables, small per-table archives in the data folder's
// "data" folder that the Lua host serves ahead of the script package. The
// file of table N is "<data folder>/data/N": 4 tag bytes (ignored), then a
// zip archive holding an entry named exactly N, the table's Lua source.
// Main thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tessera {

class LuaZip {
 public:
  static constexpr size_t TAG_COUNT = 4;
  // A table larger than this is refused as damaged.
  static constexpr uint64_t MAX_TABLE_SIZE = uint64_t(64) << 20;

  // The table's source; nothing when the file or its entry is missing, the
  // file is not longer than the tag, or `name` is not a plain file name.
  // A damaged archive throws ZipError.
  static std::optional<std::vector<uint8_t>> LoadFile(std::string_view name);
  // The same for the bytes of a table file.
  static std::optional<std::vector<uint8_t>> ReadTable(std::span<const uint8_t> fileBytes, std::string_view name);

  // Diagnostic: empties "<data folder>/dataout" and writes every readable
  // table there under its name; a table that cannot be read is logged as
  // "导出导表文件错误 <name>".
  static void DumpAllFile();

  // The data folder of the running engine.
  static std::filesystem::path DataFolder();
};

}  // namespace tessera
