// Turns text into QR code textures and reads a QR code back from the middle of a texture. Encode
// asks libqrencode for the module grid and paints it into an RGBA image; Decode copies the crop
// into one reused texture and hands those pixels to ZXing. Both work with textures whose bottom
// row comes first and turn that order round in their own way. ZX_USE_UTF8 has to come before the
// ZXing header, as it makes Result::text() a UTF-8 std::string.
#define ZX_USE_UTF8 1
#include "platform/media/qr_code_util.h"

#include <ZXing/ReadBarcode.h>
#include <qrencode.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/per_engine.h"
#include "engine/engine.h"
#include "platform/media/camera_texture.h"

namespace tessera {
namespace {

struct State {
  std::shared_ptr<engine::Texture2D> shared;
  std::vector<std::shared_ptr<engine::Texture2D>> encoded;  // kept until destroyed
};

State& TheState() { return engine::PerEngine<State>(); }

struct QRcodeDeleter {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

std::shared_ptr<engine::Texture2D> QRCodeUtil::Encode(std::string_view text, int size) {
  return Encode(text, size, size, ErrorCorrectionType::L);
}

std::shared_ptr<engine::Texture2D> QRCodeUtil::Encode(std::string_view text, int width, int height,
                                                      ErrorCorrectionType type) {
  if (width <= 0 || height <= 0 || width > engine::MAX_IMAGE_SIDE || height > engine::MAX_IMAGE_SIDE) return nullptr;
  const std::string copy(text);  // libqrencode reads a NUL-terminated string
  // Version 0 lets the library pick the smallest symbol that holds the text, and the mask keeps
  // the level within its four values even for an out-of-range enum cast.
  std::unique_ptr<QRcode, QRcodeDeleter> code(
      QRcode_encodeString8bit(copy.c_str(), 0, static_cast<QRecLevel>(int(type) & 3)));
  if (!code) return nullptr;

  const int modules = code->width + 2 * QUIET_ZONE;
  const int side = std::min(width, height);
  // A 21-module code has 29 modules with its border. In a 256 × 256 picture that gives scale 8,
  // 232 pixels drawn and a margin of 12. In a 20 × 20 one scale is 0, so step is about 0.69, all
  // 20 pixels are drawn and some modules get no pixel.
  const int scale = side / modules;
  // Whole pixels per module when they fit, else the code fills the square.
  const double step = scale > 0 ? double(scale) : double(side) / modules;
  const int drawn = scale > 0 ? scale * modules : side;
  const int left = (width - drawn) / 2;
  const int top = (height - drawn) / 2;

  engine::DecodedImage image{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4, 255)};
  for (int y = 0; y < drawn; ++y) {
    const int my = int(y / step) - QUIET_ZONE;
    if (my < 0 || my >= code->width) continue;
    // Texture rows run bottom to top: picture row y (from the top) is row height-1-(top+y).
    uint8_t* row = image.pixels.data() + size_t(height - 1 - (top + y)) * size_t(width) * 4;
    for (int x = 0; x < drawn; ++x) {
      const int mx = int(x / step) - QUIET_ZONE;
      // Bit 0 of a module byte means black; the other bits hold layout information and must be
      // masked off.
      if (mx < 0 || mx >= code->width || !(code->data[my * code->width + mx] & 1)) continue;
      uint8_t* pixel = row + size_t(left + x) * 4;
      pixel[0] = pixel[1] = pixel[2] = 0;
    }
  }
  auto texture = std::make_shared<engine::Texture2D>(width, height);
  texture->set_name("QRCode");
  texture->Assign(std::move(image));
  texture->Apply();
  State& state = TheState();
  std::erase_if(state.encoded, [](const auto& t) { return t->IsDestroyed(); });
  state.encoded.push_back(texture);
  return texture;
}

std::optional<QRCodeResult> QRCodeUtil::Decode(engine::Texture* texture, int cropWidth, int cropHeight) {
  if (!texture || texture->IsDestroyed()) return std::nullopt;
  if (auto* camera = dynamic_cast<CameraTexture*>(texture)) camera->Refresh();
  const int w = texture->width();
  const int h = texture->height();
  // Must pass before the offsets are taken: it keeps them non-negative and the copied rows inside
  // the source. For a 640 × 480 picture and a 300 × 300 crop the region starts at column 170, row
  // 90.
  if (cropWidth <= 0 || cropHeight <= 0 || cropWidth > w || cropHeight > h) return std::nullopt;

  // The centred region, bottom row first like its source.
  const int firstColumn = w / 2 - cropWidth / 2;
  const int firstRow = h / 2 - cropHeight / 2;
  std::span<const uint8_t> source = texture->pixels();
  if (source.size() < size_t(w) * size_t(h) * 4) return std::nullopt;  // no readable pixels
  State& state = TheState();
  if (!state.shared) state.shared = std::make_shared<engine::Texture2D>(cropWidth, cropHeight);
  engine::Texture2D& region = *state.shared;
  if (region.width() != cropWidth || region.height() != cropHeight) region.Resize(cropWidth, cropHeight);
  std::span<uint8_t> target = region.mutablePixels();
  for (int j = 0; j < cropHeight; ++j) {
    std::memcpy(target.data() + size_t(j) * size_t(cropWidth) * 4,
                source.data() + (size_t(firstRow + j) * size_t(w) + size_t(firstColumn)) * 4, size_t(cropWidth) * 4);
  }
  region.Apply();

  // ZXing reads rows top first: start at the last row and step backwards.
  const int stride = cropWidth * 4;
  // With a crop of 300 the stride is 1200 bytes and topRow lies 299 rows, or 358800 bytes, into
  // the buffer; the negative stride then walks back to offset 0.
  const uint8_t* topRow = target.data() + size_t(cropHeight - 1) * size_t(stride);
  try {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    ZXing::Result result =
        ZXing::ReadBarcode(ZXing::ImageView(topRow, cropWidth, cropHeight, ZXing::ImageFormat::RGBX, -stride), hints);
    if (!result.isValid() || result.text().empty()) return std::nullopt;
    return QRCodeResult{result.text(), ZXing::ToString(result.format())};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

engine::Texture2D* QRCodeUtil::SharedTexture() { return TheState().shared.get(); }

void QRCodeUtil::Reset() {
  TheState().shared.reset();
  TheState().encoded.clear();
}

}  // namespace tessera
