#pragma once
// The bundle file: our own format holding named assets (see
// docs/bundle-format.md). BundleFile reads and checks the header and the
// index of a bundle that starts at a byte offset inside a file, and reads,
// decodes and checks single payloads. Nothing in a bundle is trusted: every
// size, offset and count is checked against the file, and a damaged or
// truncated bundle gives an error value, never a crash.
//
// Thread: a BundleFile is immutable once opened; every method may run on
// any thread. Small bundles are kept in memory whole; larger ones are read
// from their file on demand.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundle/bundle_result.h"

namespace tessera::engine {

namespace bundle_format {
inline constexpr char MAGIC[4] = {'T', 'S', 'A', 'B'};
inline constexpr uint16_t VERSION = 1;
inline constexpr size_t HEADER_SIZE = 24;
inline constexpr uint8_t CODEC_STORED = 0;
inline constexpr uint8_t CODEC_ZLIB = 1;
inline constexpr size_t MAX_NAME = 1024;                      // bytes of a name or path
inline constexpr uint64_t MAX_ASSET_SIZE = uint64_t(256) << 20;  // decoded bytes of one asset
inline constexpr uint64_t MAX_INDEX_SIZE = uint64_t(64) << 20;
// Bundles up to this size are read whole when opened.
inline constexpr uint64_t BUFFER_WHOLE_BELOW = uint64_t(256) << 10;
}  // namespace bundle_format

struct BundleEntry {
  std::string name;  // the asset's name: its file name without extension
  std::string path;  // its source path inside the resource group (informational)
  std::string kind;  // the asset kind tag ("texture", "material", ...)
  uint64_t offset = 0;      // in the data area
  uint64_t storedSize = 0;  // bytes in the file
  uint64_t rawSize = 0;     // bytes once decoded
  uint8_t codec = bundle_format::CODEC_STORED;
  uint32_t crc = 0;  // CRC-32 of the decoded bytes
};

struct BundleIndex {
  std::string bundleName;
  std::vector<BundleEntry> entries;
  std::vector<std::string> dependencies;  // bundles its references need
};

class BundleFile {
 public:
  // Opens the bundle at `offset` in `path`: reads and checks header and index.
  static BundleResult<std::shared_ptr<const BundleFile>> Open(const std::string& path, uint64_t offset = 0);
  // A bundle held in memory (`bytes` starts with the header; bytes after
  // the bundle are ignored).
  static BundleResult<std::shared_ptr<const BundleFile>> FromMemory(std::vector<uint8_t> bytes);
  // Parses and checks header and index of the bundle at the start of `bytes`.
  static BundleResult<BundleIndex> ParseIndex(std::span<const uint8_t> bytes);

  const BundleIndex& index() const { return index_; }
  const std::string& bundleName() const { return index_.bundleName; }
  const std::string& path() const { return path_; }
  uint64_t offset() const { return offset_; }
  uint64_t totalSize() const { return totalSize_; }

  // The decoded bytes of one entry, after its CRC check.
  BundleResult<std::vector<uint8_t>> ReadPayload(const BundleEntry& entry) const;
  // Several payloads with one file read (entries must belong to this
  // bundle); one result per entry, in order.
  std::vector<BundleResult<std::vector<uint8_t>>> ReadPayloads(std::span<const BundleEntry* const> entries) const;

 private:
  BundleFile() = default;
  BundleResult<std::vector<uint8_t>> Decode(const BundleEntry& entry, std::span<const uint8_t> stored) const;
  BundleResult<std::vector<uint8_t>> ReadData(uint64_t from, uint64_t size) const;  // data-area range

  BundleIndex index_;
  std::string path_;         // empty for bundles in memory
  uint64_t offset_ = 0;      // of the bundle in its file
  uint64_t dataStart_ = 0;   // of the data area, from the bundle's start
  uint64_t totalSize_ = 0;
  std::vector<uint8_t> whole_;  // the whole bundle, when buffered
};

// CRC-32 (zlib polynomial) of bytes.
uint32_t BundleCrc32(std::span<const uint8_t> bytes);

}  // namespace tessera::engine
