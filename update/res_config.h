#pragma once
// ResConfig: the resource configuration, every packed resource file of the
// game with its CRC, digest, size, flags and dependencies. One lives in the
// package, one in the data folder (the installation's state) and one per
// resource version on the CDN.
//
// File form (little-endian; texts 7-bit length-prefixed UTF-8; booleans one
// byte): the tag "ver1" (skipped unchecked by readers), Version, svnVersion
// (int32), lz4CRC, lzmaCRC (uint32), BuildTime (int64), compressType
// (int32), TotalFileSize (int64), isMiniRes (bool), the entry count (int32),
// then per entry bundleName, CRC (uint32), Hash, remoteZipType (int32), MD5,
// size (int64), isPackageRes, preload (bool), the dependency count (int32)
// and the dependency names. Entries are written in insertion order. A ".jz"
// file is that byte sequence as one zlib stream (deflate level 9).
//
// Thread: one thread at a time; the const readers (lookups, dependency
// lists, serialising) may run on several threads at once.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "update/keyed_list.h"
#include "update/read_result.h"
#include "update/res_info.h"

namespace tessera {

class ResConfig {
 public:
  struct KeyOf {
    std::string_view operator()(const ResInfo& e) const { return e.bundleName; }
  };
  using ManifestMap = KeyedList<ResInfo, KeyOf>;

  // The file form a configuration was read from, which the texts of its
  // entries borrow. A copy of the configuration copies the texts instead, so
  // it holds none; assigning one keeps the bytes the old texts pointed into.
  class FileBytes {
   public:
    FileBytes() = default;
    FileBytes(std::unique_ptr<uint8_t[]> bytes, size_t size) : bytes_(std::move(bytes)), size_(size) {}
    FileBytes(const FileBytes&) {}
    FileBytes(FileBytes&&) = default;
    FileBytes& operator=(const FileBytes&) { return *this; }
    FileBytes& operator=(FileBytes&&) = default;

    std::span<const uint8_t> bytes() const { return {bytes_.get(), size_}; }
    friend bool operator==(const FileBytes&, const FileBytes&) { return true; }

   private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0;
  };

  // A dependency list longer than this is cut there and the cut is logged:
  // a hostile configuration whose resources share dependencies along many
  // paths would otherwise grow the post-order list exponentially.
  static constexpr size_t MAX_DEPENDENCY_LIST = size_t(1) << 17;

  int32_t Version = 0;
  int32_t svnVersion = 0;
  uint32_t lz4CRC = 0;
  uint32_t lzmaCRC = 0;
  uint32_t tileTexCRC = 0;  // in memory only
  int64_t BuildTime = 0;
  CompressType compressType = CompressType::LZ4;
  int64_t TotalFileSize = 0;
  bool isMiniRes = false;
  FileBytes fileBytes;  // before Manifest: outlives the texts that borrow it
  ManifestMap Manifest;

  // Parses the file form, inflating first when `isComporess`. A malformed
  // file (damaged stream, short data, impossible counts, a repeated name, a
  // name that is not a safe relative path, a negative size) is an error.
  static ReadResult<ResConfig> ReadFile(std::span<const uint8_t> bytes, bool isComporess);
  // The uncompressed file form.
  std::vector<uint8_t> SerializeToMemoryStream() const;
  // Writes the file form (compressed when asked), replacing the file
  // atomically. Throws FileError when it cannot be written.
  void SaveFile(const std::filesystem::path& path, bool compress) const;

  const ResInfo* GetResInfo(std::string_view key) const { return Manifest.Find(key); }

  // Every resource the named one needs, directly or indirectly, in
  // post-order: for each direct dependency D in list order, D's own list
  // and then D. A resource reachable along two paths occurs once per path;
  // a dependency without entry is listed but contributes nothing; one that
  // is already on the path being followed (a cycle) is skipped.
  std::vector<std::string> GetAllDependencies(std::string_view bundleName) const;
  // The same list appended to `out` as views into this configuration's
  // dependency lists, valid until the configuration changes.
  void AppendAllDependencies(std::string_view bundleName, std::vector<std::string_view>& out) const;
  // A copy of the entry's own list; nullopt for a name without entry.
  std::optional<std::vector<std::string>> GetDirectDependencies(std::string_view bundleName) const;

  // "resConfig_" + version + ".jz".
  static std::string GetRemoteFile(int version);

  bool operator==(const ResConfig&) const = default;
};

}  // namespace tessera
