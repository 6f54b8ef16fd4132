#pragma once
// Safe extraction of a zip archive into a folder.
//
// Before anything is written every entry is checked; the archive is refused
// as a whole (ZipError naming the entry) when an entry
//   - has an empty name, a back-slash, a drive letter, a leading "/" or a
//     ".." component, or is a symbolic link, or
//   - would pass through a symbolic link already present in the folder,
// or when the declared sizes add up to more than the size cap. While
// writing, the bytes actually inflated are counted against the same cap.
// Each file is written to a temporary name and renamed into place, so a
// damaged entry never leaves a truncated file over a good one.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "io/zip_archive.h"

namespace tessera {

inline constexpr uint64_t DEFAULT_MAX_EXTRACTED_SIZE = uint64_t(2) << 30;  // 2 GiB

struct ExtractOptions {
  bool overwrite = true;                                // false: existing files are kept
  uint64_t maxTotalBytes = DEFAULT_MAX_EXTRACTED_SIZE;  // cap on all files together
};

// The entry's path relative to the target folder ("a/b.txt"), or nothing
// when the entry may not be extracted; `reason` then says why.
std::optional<std::filesystem::path> SafeEntryPath(std::string_view name, std::string* reason = nullptr);

// `onStart(total)` is called once the archive is open and checked, with the
// entry count; `onEntry()` after each entry (folders included).
void ExtractArchive(const ZipReader& reader, const std::filesystem::path& outFolder, const ExtractOptions& options = {},
                    const std::function<void(uint64_t total)>& onStart = {},
                    const std::function<void()>& onEntry = {});

}  // namespace tessera
