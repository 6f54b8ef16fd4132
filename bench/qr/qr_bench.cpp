// QR decoding of a 640 × 480 camera picture with a code at its centre:
//   QRCodeUtil::Decode   the service: centre 300 × 300 region copied into
//                        the shared texture, then decoded
//   ZXing direct         ReadBarcode on a view of the same centre region
// Goal: QRCodeUtil within 1.1x of the direct call.

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/engine.h"
#include "platform/media/qr_code_util.h"

namespace {

struct Scene {
  tessera::engine::Engine engine;
  tessera::engine::Texture2D picture{640, 480};
  Scene() {
    auto code = tessera::QRCodeUtil::Encode("https://example.com/invite?code=QUILL-42", 240, 240,
                                            tessera::ErrorCorrectionType::M);
    std::vector<uint8_t> pixels(640 * 480 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(120 + (i * 7919 % 64));  // textured background
    auto src = code->pixels();
    for (int y = 0; y < 240; ++y)
      std::memcpy(pixels.data() + (size_t(120 + y) * 640 + 200) * 4, src.data() + size_t(y) * 240 * 4, 240 * 4);
    picture.SetPixels32(pixels);
    picture.Apply();
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void QRCodeUtilDecode(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    auto result = tessera::QRCodeUtil::Decode(&scene.picture, 300, 300);
    if (!result) state.SkipWithError("no code found");
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(QRCodeUtilDecode)->Unit(benchmark::kMillisecond);

void ZXingDirect(benchmark::State& state) {
  Scene& scene = TheScene();
  auto pixels = scene.picture.pixels();
  const int stride = 640 * 4;
  // The same centre region, top row first.
  const uint8_t* top = pixels.data() + (size_t(90 + 299) * 640 + 170) * 4;
  ZXing::ImageView view(top, 300, 300, ZXing::ImageFormat::RGBX, -stride);
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  for (auto _ : state) {
    auto result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) state.SkipWithError("no code found");
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(ZXingDirect)->Unit(benchmark::kMillisecond);

}  // namespace
