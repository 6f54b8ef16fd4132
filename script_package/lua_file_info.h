#pragma once
// One packed file of a script package.

#include <cstdint>
#include <string>
#include <vector>

namespace tessera {

struct LuaFileInfo {
  static constexpr const char* DELETION_HASH = "00000000000000000000000000000000";

  std::string name;               // relative path with "/" and extension ("ui/login.lua")
  std::string hash;               // MD5 of compressData, 32 upper-case hex digits
  int32_t uncompressLength = 0;   // length before compression
  std::vector<uint8_t> compressData;  // one raw LZ4 block

  // A patch entry that removes `name`: no data, length 0, hash of 32 "0".
  static LuaFileInfo DeletionMarker(std::string name) { return {std::move(name), DELETION_HASH, 0, {}}; }
  // Only the marker itself: an empty file also has length 0, but the hash
  // of its (one-byte) LZ4 block.
  bool IsDeletionMarker() const { return uncompressLength == 0 && hash == DELETION_HASH; }
  bool operator==(const LuaFileInfo&) const = default;
};

}  // namespace tessera
