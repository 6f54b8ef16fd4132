/*
 * Packs one Lua source file into a data-table file and registers the command that does so. Parsing
 * only stores the work in the caller's run function; reading, packing and writing happen when that
 * function is called.
 */
#include "tools/pack/data_commands.h"

#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "io/file_io.h"
#include "io/zip_archive.h"

namespace tessera::pack {
namespace {

// 2000-01-01 00:00:00 UTC: every entry carries the same time.
constexpr std::time_t FIXED_ENTRY_TIME = 946684800;

}  // namespace

std::vector<uint8_t> MakeDataTable(std::string_view name, std::span<const uint8_t> luaSource, std::string_view tag) {
  // The length is fixed because the archive has to begin at byte 4, right after the tag.
  if (tag.size() != 4) throw std::runtime_error("--tag must be exactly 4 bytes, not " + std::to_string(tag.size()));
  if (name.empty() || name.find_first_of("/\\") != std::string_view::npos) {
    throw std::runtime_error("table name \"" + std::string(name) + "\" must be a plain file name");
  }
  ZipWriter writer = ZipWriter::CreateMemory();
  // The fixed time keeps the bytes equal from run to run; the current time would make an unchanged
  // table look changed.
  writer.AddBytes(name, std::vector<uint8_t>(luaSource.begin(), luaSource.end()), 9, FIXED_ENTRY_TIME);
  std::vector<uint8_t> file(tag.begin(), tag.end());
  auto archive = writer.FinishToMemory();
  file.insert(file.end(), archive.begin(), archive.end());
  return file;
}

void AddDataCommands(CLI::App& app, std::function<int(Console&)>& run) {
  auto* data = app.add_subcommand("data", "Data tables: the per-table archives the client reads from its data folder");
  data->require_subcommand(1);
  auto* build = data->add_subcommand("build", "Write the data-table file of one Lua source file");
  // The option values are shared because parsing fills them after this function has returned, and
  // the stored command reads them later still.
  auto source = std::make_shared<std::string>();
  auto out = std::make_shared<std::string>();
  auto name = std::make_shared<std::string>();
  auto tag = std::make_shared<std::string>(DEFAULT_TABLE_TAG);
  build->add_option("LUA_FILE", *source, "The table's Lua source")->required()->check(CLI::ExistingFile);
  build->add_option("-o,--output", *out, "Table file to write (clients read data/<NAME>)")->required();
  build->add_option("--name", *name, "Table name, the entry's name (default: LUA_FILE without extension)");
  build->add_option("--tag", *tag, "The 4 tag bytes before the archive (clients skip them)")->capture_default_str();
  build->callback([&run, source, out, name, tag] {
    run = [=](Console& console) {
      // Only the last extension is dropped: "tables/Hero.lua" becomes "Hero", and "Hero.cfg.lua"
      // becomes "Hero.cfg".
      std::string table = name->empty() ? std::filesystem::path(*source).stem().string() : *name;
      auto bytes = MakeDataTable(table, ReadFileBytes(*source), *tag);
      // Reached only after the table was built in memory, so a bad tag or name leaves an existing
      // output file untouched.
      ReplaceFileBytes(*out, bytes);
      console.out << fmt::format("wrote {}: table {}, {} bytes\n", *out, table, bytes.size());
      return 0;
    };
  });
}

}  // namespace tessera::pack
