#pragma once
// An engine on a chosen platform with a scratch folder, and the engine
// log's lines, for the media tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "testing/log_capture.h"
#include "platform/media/photo_codec.h"

namespace tessera::media_test {

// A picture whose pixel (x, y) encodes its position, for checking crops.
inline engine::DecodedImage Gradient(int width, int height) {
  engine::DecodedImage image{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rows are packed with four bytes per pixel: in a picture 300 wide, pixel (2, 1) starts at
      // byte (300 + 2) * 4 = 1208.
      uint8_t* p = image.pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      // The first two bytes hold only the low eight bits of x and y. This one adds the next four
      // of each, x in the low half and y in the high half, so positions stay distinct up to 4095.
      // Pixel (3999, 2999) gives 159, 183 and 15 | 11 << 4 = 191.
      p[2] = uint8_t((x >> 8) | (y >> 8) << 4);
      p[3] = 255;
    }
  }
  return image;
}

inline std::filesystem::path Scratch(const std::string& what) {
  // The process id and test name keep parallel runs and tests apart. There is no current test info
  // outside a running test, so this must be called from a test or its fixture.
  auto dir = std::filesystem::temp_directory_path() /
             ("tessera_media_" + what + "_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  // The stream is a temporary, so the file is flushed and closed by the end of this statement and
  // can be read at once.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  // A file that can't be opened gives an empty vector, not an error.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tessera::media_test
