/*
 * Greys a camera's picture on the CPU, pixel by pixel, and stores the strength in the material as
 * well. Start finds the shader, material() builds on it when first asked, and OnRenderImage needs
 * both before it changes a pixel.
 */
#include "presentation/gray_scene_handler.h"

#include <algorithm>
#include <vector>

#include "assets/shader_helper.h"

namespace tessera {

void GraySceneHandler::Start() {
  shader_ = ShaderHelper::Find("Game/GrayScene");
  if (!shader_ || !shader_->isSupported()) set_enabled(false);
}

void GraySceneHandler::Update() { grayScaleAmount = std::clamp(grayScaleAmount, 0.0f, 1.0f); }

const std::shared_ptr<engine::Material>& GraySceneHandler::material() {
  if (!material_ && shader_) {
    material_ = std::make_shared<engine::Material>(shader_);
    material_->set_name("GrayScene (kept out of saved scenes)");
  }
  return material_;
}

void GraySceneHandler::OnRenderImage(const engine::Texture& source, engine::Texture& destination) {
  if (destination.width() != source.width() || destination.height() != source.height()) {
    destination.Resize(source.width(), source.height());
  }
  const auto in = source.pixels();
  std::vector<uint8_t> out(in.begin(), in.end());
  if (shader_ && material()) {
    // Clamped again here because grayScaleAmount is public and may have been written since the
    // last Update.
    const float amount = std::clamp(grayScaleAmount, 0.0f, 1.0f);
    material_->SetFloat("_LuminosityAmount", amount);
    for (size_t i = 0; i + 3 < out.size(); i += 4) {
      // Taken before the channels are overwritten, so all three move towards the same grey. For
      // (200, 100, 50) it is 124.2; an amount of 0.5 then gives (162, 112, 87), the added 0.5
      // rounding to nearest. The fourth byte is left alone.
      const float luminance = 0.299f * out[i] + 0.587f * out[i + 1] + 0.114f * out[i + 2];
      for (size_t c = 0; c < 3; ++c) {
        out[i + c] = uint8_t(std::clamp(out[i + c] + (luminance - out[i + c]) * amount + 0.5f, 0.0f, 255.0f));
      }
    }
  }
  destination.SetPixels32(out);
  destination.Apply();
}

void GraySceneHandler::OnDisable() {
  if (material_) material_->Destroy();
  // Dropping the pointer lets material() build a new one if the effect is used again.
  material_.reset();
}

}  // namespace tessera
