/*
 * Builds a synthetic ResConfig by drawing names, digests, sizes and dependencies from one
 * fixed-seed generator, so an added or reordered draw changes the values after it.
 */
#include "bench/update/large_res_config.h"

#include <random>
#include <string>
#include <vector>

namespace tessera {
namespace {

std::string Hex(std::mt19937& rng, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // Random digits in the length of an MD5 digest, not computed from content.
  std::string s(32, '0');
  for (char& c : s) c = digits[rng() % 16];
  return s;
}

}  // namespace

ResConfig MakeLargeResConfig(int entries) {
  std::mt19937 rng(42);
  const char* groups[] = {"ui", "map", "model", "effect", "sound", "common", "scene", "atlas"};
  ResConfig c;
  c.Version = 120;
  c.svnVersion = 98765;
  c.BuildTime = 638400000000000000;
  std::vector<std::string> names;
  names.reserve(size_t(entries));
  c.Manifest.reserve(size_t(entries));
  for (int i = 0; i < entries; ++i) {
    // The index keeps names unique: entry 250 gets pack2/asset_250 under a drawn group.
    std::string name = std::string(groups[rng() % 8]) + "/pack" + std::to_string(i / 100) + "/asset_" +
                       std::to_string(i) + "_" + std::to_string(rng() % 1000);
    ResInfo info{.bundleName = name,
                 .CRC = uint32_t(rng()),
                 .Hash = Hex(rng, false),
                 .remoteZipType = rng() % 10 == 0 ? CompressType::CustomZip : CompressType::LZ4,
                 .MD5 = Hex(rng, true),
                 .size = int64_t(rng() % 4000000),
                 .isPackageRes = rng() % 3 == 0,
                 .preload = rng() % 50 == 0};
    // Entry 0 has no earlier name to draw; the modulo below would divide by zero.
    int deps = i == 0 ? 0 : int(rng() % 6);
    // Only earlier entries are drawn, so no cycles arise, but names can repeat.
    for (int d = 0; d < deps; ++d) info.Dependencies.push_back(names[rng() % names.size()]);
    c.TotalFileSize += info.size;
    names.push_back(name);
    c.Manifest.Add(std::move(info));
  }
  return c;
}

}  // namespace tessera
