#pragma once
// QRCodeUtil: QR codes (ISO/IEC 18004) to and from textures. Encoding uses
// libqrencode; decoding reads the centre of a camera picture with ZXing.
// Decoding reuses one shared texture for the centre region. Static, main
// thread only; cleared when the engine is torn down.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/render/texture.h"

namespace tessera {

enum class ErrorCorrectionType : int32_t { L = 0, M = 1, Q = 2, H = 3 };

// What the barcode library found.
struct QRCodeResult {
  std::string Text;
  std::string BarcodeFormat;
};

class QRCodeUtil {
 public:
  // Modules of white border around the code.
  static constexpr int QUIET_ZONE = 4;

  // A width × height picture of the code (black modules on white, centred,
  // whole pixels per module when they fit). The texture is kept by the
  // engine, like every created texture, until destroyed or the engine is
  // torn down. Null when the text cannot be encoded or a size is not positive.
  static std::shared_ptr<engine::Texture2D> Encode(std::string_view text, int size);
  static std::shared_ptr<engine::Texture2D> Encode(std::string_view text, int width, int height,
                                                   ErrorCorrectionType type);

  // Decodes the centred cropWidth × cropHeight region of `texture` (a live
  // camera picture: its current frame is shown first). Nothing when there is
  // no texture, no code, or the region does not lie inside the picture.
  static std::optional<QRCodeResult> Decode(engine::Texture* texture, int cropWidth, int cropHeight);

  // The shared region texture (null before the first decode).
  static engine::Texture2D* SharedTexture();
  static void Reset();
};

}  // namespace tessera
