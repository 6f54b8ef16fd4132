/*
 * Unpacks an archive below a folder in two passes. The first turns entry names into relative paths
 * and refuses the whole archive for a bad name, a link or too large a declared total, before
 * anything is written. The second creates folders and writes each file under a temporary name,
 * renamed to the target once complete. A failure in the second pass stops the run, and entries
 * already extracted stay.
 */
#include "io/zip_extract.h"

#include <cctype>
#include <vector>

#include "io/file_io.h"

namespace tessera {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void Refuse(const ZipReader& reader, std::string_view name, const std::string& reason) {
  throw ZipError("zip archive " + reader.label() + ": entry \"" + std::string(name) + "\" refused: " + reason);
}

// True when some existing component of `relative` under `root` is a
// symbolic link (the root itself may be one: the caller chose it).
bool PassesThroughLink(const fs::path& root, const fs::path& relative) {
  fs::path current = root;
  for (const auto& part : relative) {
    current /= part;
    std::error_code ec;
    // symlink_status looks at the link itself, where status would follow it. A missing component
    // ends the walk, as nothing below it exists yet.
    auto status = fs::symlink_status(current, ec);
    if (ec || status.type() == fs::file_type::not_found) return false;
    if (status.type() == fs::file_type::symlink) return true;
  }
  return false;
}

struct Planned {
  ZipEntry entry;
  fs::path relative;
};

}  // namespace

// Rebuilds the path part by part, dropping empty and "." parts: "a/./b//c.txt" becomes a/b/c.txt.
// Any ".." is refused, even in "a/../b", which would stay inside. The reason is written only on
// refusal and may be null.
std::optional<fs::path> SafeEntryPath(std::string_view name, std::string* reason) {
  auto refuse = [&](const char* why) -> std::optional<fs::path> {
    if (reason) *reason = why;
    return std::nullopt;
  };
  if (name.empty()) return refuse("empty name");
  if (name.find('\\') != std::string_view::npos) return refuse("back-slash in the name");
  if (name.front() == '/') return refuse("absolute path");
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    return refuse("drive letter in the name");
  }
  fs::path relative;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part == "..") return refuse("\"..\" would leave the target folder");
    if (!part.empty() && part != ".") relative /= fs::path(std::string(part));
    start = end + 1;
  }
  // Reached by names such as "./", whose parts were all dropped; the target would be the output
  // folder itself.
  if (relative.empty()) return refuse("the name names no file");
  return relative;
}

void ExtractArchive(const ZipReader& reader, const fs::path& outFolder, const ExtractOptions& options,
                    const std::function<void(uint64_t)>& onStart, const std::function<void()>& onEntry) {
  uint64_t count = reader.EntryCount();
  std::vector<Planned> plan;
  plan.reserve(size_t(count));
  uint64_t declared = 0;
  for (uint64_t i = 0; i < count; ++i) {
    ZipEntry entry = reader.Entry(i);
    std::string reason;
    auto relative = SafeEntryPath(entry.name, &reason);
    if (!relative) Refuse(reader, entry.name, reason);
    if (entry.isLink) Refuse(reader, entry.name, "symbolic links are not extracted");
    if (PassesThroughLink(outFolder, *relative)) Refuse(reader, entry.name, "the path passes through a symbolic link");
    declared += entry.size;
    // An early refusal based on declared sizes; the second pass limits the bytes really unpacked.
    if (declared > options.maxTotalBytes) {
      Refuse(reader, entry.name, "the archive holds more than " + std::to_string(options.maxTotalBytes) + " bytes");
    }
    plan.push_back({std::move(entry), std::move(*relative)});
  }
  // Called once every entry has passed, with a count that includes folders and files that will be
  // left alone.
  if (onStart) onStart(count);

  uint64_t written = 0;
  for (const auto& [entry, relative] : plan) {
    fs::path target = outFolder / relative;
    std::error_code ec;
    if (entry.isDirectory) {
      fs::create_directories(target, ec);
      if (ec) throw FileError("Could not create folder " + target.string() + ": " + ec.message());
    } else if (options.overwrite || !fs::exists(target, ec)) {
      CreateParentFolder(target);
      // In the target's own folder, so the rename stays on one file system and a partly written
      // file does not appear under the final name.
      fs::path temporary = target;
      temporary += ".~extract";
      try {
        FileSink sink(temporary);
        // The limit is what remains of the total: with 1000 allowed and 700 written, this entry
        // may unpack to 300 bytes.
        reader.ReadEntry(entry.index, options.maxTotalBytes - written, [&](std::span<const uint8_t> piece) {
          sink.Write(piece);
          written += piece.size();
        });
        sink.Close();
        fs::rename(temporary, target);
      } catch (const fs::filesystem_error& e) {
        fs::remove(temporary, ec);
        throw FileError("Could not write file " + target.string() + ": " + e.code().message());
      } catch (...) {
        // The sink is already destroyed when a handler runs. Passing ec keeps a failed removal
        // from replacing the original exception.
        fs::remove(temporary, ec);
        throw;
      }
    }
    if (onEntry) onEntry();
  }
}

}  // namespace tessera
