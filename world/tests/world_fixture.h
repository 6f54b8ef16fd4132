#pragma once
// Test helpers of the world library: a scratch folder removed at the end of
// the test, and pictures drawn from text (one character per block of
// pixels; the first text row is the top of the picture).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/image_codec.h"
#include "io/file_io.h"
#include "testing/scratch_folder.h"

namespace tessera::testing {

class Scratch : public ScratchFolder {
 public:
  using ScratchFolder::ScratchFolder;
  std::string operator/(const std::string& name) const { return (path() / name).string(); }
};

// A picture of `rows` where each character is a block of `block` x `block`
// pixels: '#' black, '.' white, any other character a colour made from it.
inline engine::DecodedImage PictureOf(const std::vector<std::string_view>& rows, int block) {
  const int height = static_cast<int>(rows.size()) * block;
  const int width = static_cast<int>(rows.front().size()) * block;
  engine::DecodedImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    const std::string_view row = rows[rows.size() - 1 - static_cast<size_t>(y / block)];
    for (int x = 0; x < width; ++x) {
      const char c = row[static_cast<size_t>(x / block)];
      uint8_t* p = image.pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
      const uint8_t v = c == '#' ? 0 : c == '.' ? 255 : static_cast<uint8_t>(c * 2);
      p[0] = v;
      p[1] = c == '#' || c == '.' ? v : static_cast<uint8_t>(255 - v);
      p[2] = v;
      p[3] = 255;
    }
  }
  return image;
}

inline std::string WritePicture(const Scratch& scratch, const std::string& name, const engine::DecodedImage& image) {
  const std::string path = scratch / name;
  WriteFileBytes(path, engine::EncodePng(image));
  return path;
}

inline std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

inline void WriteText(const std::string& path, std::string_view text) {
  WriteFileBytes(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace tessera::testing
