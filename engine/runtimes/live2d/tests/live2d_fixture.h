#pragma once
// The runtime's small hand-made sample model and motion, for tests.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tessera::engine::live2d::testing {

inline std::vector<uint8_t> SampleBytes(const std::string& name) {
  std::ifstream in(std::string(TESSERA_SOURCE_DIR) + "/engine/runtimes/live2d/tests/data/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace tessera::engine::live2d::testing
