/*
 * Reads and decodes picture files, turning the decoder's error result into an exception that
 * carries the path, while an empty optional path yields no picture.
 */
#include "world/authoring/picture_file.h"

#include <stdexcept>

#include "io/file_io.h"

namespace tessera::authoring {

engine::DecodedImage ReadPicture(const std::string& path) {
  engine::ImageResult decoded = engine::DecodeImage(ReadFileBytes(path));
  if (!decoded.ok()) throw std::runtime_error("picture " + path + ": " + decoded.error);
  return std::move(decoded.image);
}

std::optional<engine::DecodedImage> ReadOptionalPicture(const std::string& path) {
  if (path.empty()) return std::nullopt;
  return ReadPicture(path);
}

}  // namespace tessera::authoring
