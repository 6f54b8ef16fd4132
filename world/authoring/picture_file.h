#pragma once
// Reading the authoring tools' pictures (PNG or JPEG files), rows bottom
// first. Failures throw std::runtime_error naming the file.

#include <optional>
#include <string>

#include "engine/render/image_codec.h"

namespace tessera::authoring {

engine::DecodedImage ReadPicture(const std::string& path);
// Nothing for an empty path.
std::optional<engine::DecodedImage> ReadOptionalPicture(const std::string& path);

}  // namespace tessera::authoring
