#pragma once
// The stored form of the update system's configuration files: the bytes as
// they are, or one zlib stream (deflate level 9) of them.
//
// Writes replace the file atomically (a temporary file beside it, then a
// rename), so a crash or a full disk never leaves half a configuration
// behind. Thread-safe.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "update/read_result.h"

namespace tessera {

// Inflates when `compressed`, else copies. Damaged streams are an error.
ReadResult<std::vector<uint8_t>> DecodeConfigBytes(std::span<const uint8_t> bytes, bool compressed);

// The whole file as text; an error ("Could not find file ...") when it
// cannot be read.
ReadResult<std::string> ReadConfigText(const std::filesystem::path& path);

// Compresses when asked and replaces `path`; creates its folder when missing.
// Throws FileError (or CompressionError) on failure; the old file then stays.
void WriteConfigFile(const std::filesystem::path& path, std::span<const uint8_t> bytes, bool compress);

}  // namespace tessera
