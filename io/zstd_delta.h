#pragma once
// Binary deltas between two versions of a file: zstd with the old file as
// the reference prefix, long-distance matching and a window that spans both
// files, so an edit anywhere in a large file costs about its own size.
// The delta is one zstd frame that carries the new file's size.
//
// Stateless and thread-safe; applying streams the result to a file and
// digests it on the way, so only the old file is held in memory.

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessera {

class DeltaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The delta that turns `base` into `target`. Throws DeltaError.
std::vector<uint8_t> MakeZstdDelta(std::span<const uint8_t> base, std::span<const uint8_t> target);

struct AppliedDelta {
  uint64_t size = 0;
  std::string md5;  // 32 upper-case hex digits
  uint32_t crc = 0;  // CRC-32 (zlib)
};

// Writes `base` with the delta in the file `delta` applied to `out`.
// Throws DeltaError for a delta that is damaged, made against another base
// (when zstd can tell), or whose result would exceed `maxBytes`; FileError
// when a file cannot be read or written. `out` may be left partly written.
AppliedDelta ApplyZstdDelta(std::span<const uint8_t> base, const std::filesystem::path& delta,
                            const std::filesystem::path& out, uint64_t maxBytes);

}  // namespace tessera
