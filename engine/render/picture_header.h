#pragma once
// Recognises the picture formats the framework accepts (PNG, JPEG) by their
// signatures and reads their size from the header alone, whatever the size.
// The image library would try every format it knows and refuse large sizes
// as "unknown", so callers decide on these answers first.

#include <cstdint>
#include <span>

namespace tessera::engine {

enum class PictureFormat { Unknown, Png, Jpeg };

PictureFormat SniffPictureFormat(std::span<const uint8_t> bytes);

// The size a PNG's IHDR or a JPEG's frame header states; false when `bytes`
// is neither format or its header is cut short.
bool ReadPictureHeader(std::span<const uint8_t> bytes, int& width, int& height);

}  // namespace tessera::engine
