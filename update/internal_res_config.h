#pragma once
// internalResConfig: where resources that ship inside the package lie within
// their package files (Part of the package only; read by the asset loader
// through ResInfo::loadPath and bundleOffset).
//
// File form ("internalResConfig.jz", zlib-compressed): int32 entry count,
// then per entry the resource name (text), byteOffset (int32), suffix (text)
// and externData (text, always written empty). Texts are 7-bit
// length-prefixed UTF-8; integers little-endian.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "update/keyed_list.h"
#include "update/read_result.h"

namespace tessera {

struct internalResInfo {
  std::string name;     // the resource name (the key)
  int32_t byteOffset = 0;  // where the resource's data begins in its package file
  std::string suffix;   // extra ending of the package file name
  std::string externData;  // carried in memory; written empty

  bool operator==(const internalResInfo&) const = default;
};

class internalResConfig {
 public:
  struct KeyOf {
    std::string_view operator()(const internalResInfo& e) const { return e.name; }
  };
  using ManifestMap = KeyedList<internalResInfo, KeyOf>;

  ManifestMap Manifest;

  // Parses the file form, inflating first when `isComporess`. A malformed
  // file (short, bad counts, a repeated or unsafe name, a suffix with a
  // path separator) is an error.
  static ReadResult<internalResConfig> ReadFile(std::span<const uint8_t> bytes, bool isComporess);
  std::vector<uint8_t> SerializeToMemoryStream() const;
  // Throws FileError when the file cannot be written.
  void SaveFile(const std::filesystem::path& path, bool compress) const;

  const internalResInfo* Find(std::string_view name) const { return Manifest.Find(name); }
  bool empty() const { return Manifest.empty(); }
};

}  // namespace tessera
