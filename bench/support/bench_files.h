#pragma once
// Fixture files of the benchmarks: a file written with its folders, and
// incompressible bytes that a seed makes the same on every run.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace tessera::bench {

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string Content(size_t size, int seed) {
  std::string data(size, '\0');
  uint32_t state = 2166136261u ^ uint32_t(seed);
  for (char& c : data) {
    state = state * 16777619u + 0x9E3779B9u;
    c = static_cast<char>(state >> 24);
  }
  return data;
}

}  // namespace tessera::bench
