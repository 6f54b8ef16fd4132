/*
 * Reads single data tables from their own small archives and can dump them all to a folder.
 * LoadFile checks the name and reads the file, then ReadTable skips the tag and unpacks the entry
 * of the same name. DumpAllFile goes through LoadFile for each regular file it finds.
 */
#include "script_package/lua_zip.h"

#include "logging/game_debug.h"
#include "engine/engine.h"
#include "io/file_helper.h"
#include "io/file_io.h"
#include "io/zip_archive.h"

namespace tessera {
namespace fs = std::filesystem;
namespace {

// Table names come from scripts: only a plain file name may reach the disk.
bool IsPlainName(std::string_view name) {
  // Separators and the two dot names could lead out of the data folder, and a zero byte could cut
  // the path short in system calls.
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

fs::path LuaZip::DataFolder() { return engine::Engine::Current().application().persistentDataPath(); }

std::optional<std::vector<uint8_t>> LuaZip::ReadTable(std::span<const uint8_t> fileBytes, std::string_view name) {
  // A file of exactly 4 bytes holds only the tag, so it counts as having no table.
  if (fileBytes.size() <= TAG_COUNT) return std::nullopt;
  ZipReader reader = ZipReader::OpenMemory(std::vector<uint8_t>(fileBytes.begin() + TAG_COUNT, fileBytes.end()), {},
                                           "data table " + std::string(name));
  auto entry = reader.Find(name);
  if (!entry) return std::nullopt;
  // The limit goes to the reader with the request, so the entry's size is held against 64 MiB.
  return reader.ReadEntry(entry->index, MAX_TABLE_SIZE);
}

std::optional<std::vector<uint8_t>> LuaZip::LoadFile(std::string_view name) {
  if (!IsPlainName(name)) return std::nullopt;
  fs::path path = DataFolder() / "data" / std::string(name);
  if (!FileHelper::IsExist(path)) return std::nullopt;
  std::vector<uint8_t> bytes;
  // Only a failed read becomes "nothing"; errors from the archive come from ReadTable below,
  // outside this block.
  try {
    bytes = ReadFileBytes(path);
  } catch (const FileError&) {
    return std::nullopt;
  }
  return ReadTable(bytes, name);
}

void LuaZip::DumpAllFile() {
  fs::path out = DataFolder() / "dataout";
  // Cleared before the data folder is checked, so without a data folder the result is an empty
  // output folder, not old tables.
  FileHelper::DeleteDirectory(out, true);
  FileHelper::CreateDirectory(out);
  std::error_code ec;
  fs::path data = DataFolder() / "data";
  if (!fs::is_directory(data, ec)) return;
  for (const auto& item : fs::directory_iterator(data)) {
    if (!item.is_regular_file()) continue;
    std::string name = item.path().stem().string();
    std::optional<std::vector<uint8_t>> table;
    // Caught per table, so one damaged archive is logged and the rest are still written.
    try {
      table = LoadFile(name);
    } catch (const std::exception&) {
      table.reset();
    }
    if (table) {
      FileHelper::WriteAllBytes(out / name, *table);
    } else {
      GameDebug::LogError("导出导表文件错误 " + name);
    }
  }
}

}  // namespace tessera
