#pragma once
// Pictures made to break readers: formats the framework does not accept and
// a valid PNG far larger than it allows (small on disk: one bit a pixel, all
// black, deflated).

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tessera::engine::testing {

// A 16-bit binary PPM header and nothing after it.
inline std::vector<uint8_t> SixteenBitPpm() {
  const std::string text = "P6\n2000 2000\n65535\n";
  return {text.begin(), text.end()};
}

inline std::vector<uint8_t> HugePng(uint32_t width, uint32_t height) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto put32 = [](std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
  };
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    put32(png, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put32(png, uint32_t(crc32(0, body.data(), uInt(body.size()))));
  };
  std::vector<uint8_t> header;
  put32(header, width);
  put32(header, height);
  header.insert(header.end(), {1, 0, 0, 0, 0});  // 1 bit grey, no interlace
  chunk("IHDR", header);

  z_stream z{};
  deflateInit(&z, 9);
  const std::vector<uint8_t> row(1 + (width + 7) / 8, 0);  // filter byte 0, black pixels
  std::vector<uint8_t> packed, block(64 * 1024);
  for (uint32_t y = 0; y <= height; ++y) {
    const bool last = y == height;
    z.next_in = const_cast<Bytef*>(row.data());
    z.avail_in = last ? 0 : uInt(row.size());
    do {
      z.next_out = block.data();
      z.avail_out = uInt(block.size());
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      packed.insert(packed.end(), block.data(), block.data() + (block.size() - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  chunk("IDAT", packed);
  chunk("IEND", {});
  return png;
}

}  // namespace tessera::engine::testing
