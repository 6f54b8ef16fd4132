#pragma once
// ResInfo: one packed resource file (asset bundle) of a resource
// configuration: its name, content CRC, download digest and size, where its
// current file lies and what it needs.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "update/res_info_dependencies.h"
#include "update/res_text.h"

namespace tessera {

class internalResConfig;

// Compression of a resource file. The client acts only on CustomZip (the CDN
// file is a zip archive holding the resource file); every other value is
// carried along and the file is stored as it comes. Values outside the list
// are kept as they are.
enum class CompressType : int32_t {
  Raw = 0,
  LZMA = 1,
  LZ4 = 2,
  CustomZip = 10,
  CustomLZMA = 11,
  CustomLZ4 = 12,
  CustomTex = 13,
};

struct ResInfo {
  ResText bundleName;  // relative path with "/" separators; the key
  uint32_t CRC = 0;    // content version; part of the local file name
  ResText Hash;        // the build's content hash; carried along
  CompressType remoteZipType = CompressType::LZ4;
  ResText MD5;  // of the CDN file, 32 upper-case hex digits; empty: not checked
  int64_t size = 0;  // bytes of the CDN file
  bool isPackageRes = false;
  bool preload = false;
  ResInfoDependencies Dependencies;  // direct ones, in build order

  // "{dir}/{bundleName}_{CRC}" (the CRC in unsigned decimal).
  std::string GetABPath(std::string_view dir) const;
  // GetABPath(dir), with ".zip" appended for CustomZip.
  std::string GetRemotePath(std::string_view dir) const;

  // The file the asset loader opens: the downloaded copy under
  // GameResPath::bundleRoot, or the package copy under packageBundleRoot,
  // followed by "_" + suffix when `packageOffsets` lists the resource.
  std::string loadPath(const internalResConfig* packageOffsets) const;
  // Where the resource's data begins in that file: the package offset of a
  // packaged resource listed in `packageOffsets`, otherwise 0.
  int32_t bundleOffset(const internalResConfig* packageOffsets) const;

  bool operator==(const ResInfo&) const = default;
};

}  // namespace tessera
