#pragma once
// GraySceneHandler: an image effect on a camera that greys the whole
// picture out. When it starts it switches itself off when the shader
// "Game/GrayScene" is not found (through the shader lookup) or not
// supported. Every frame grayScaleAmount is kept within [0, 1]. For every
// rendered image (OnRenderImage, called by the drawer with the camera's
// picture): without the shader the image is copied unchanged; otherwise
// the material's "_LuminosityAmount" is set to grayScaleAmount and each
// pixel moves that far towards its luminance. The material is made on
// first use and destroyed when the component is disabled. Main thread only.

#include <memory>

#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/scene/component.h"

namespace tessera {

class GraySceneHandler : public engine::Component {
 public:
  float grayScaleAmount = 1;

  // Grey (1) or colour (0).
  void SetGrayScene(bool b) { grayScaleAmount = b ? 1.0f : 0.0f; }
  const std::shared_ptr<engine::Shader>& shader() const { return shader_; }
  // The effect's material, made on first use (null without the shader).
  const std::shared_ptr<engine::Material>& material();

  // `destination` receives `source` greyed by grayScaleAmount (same size).
  void OnRenderImage(const engine::Texture& source, engine::Texture& destination);

  void Start() override;
  void Update() override;
  void OnDisable() override;

 private:
  std::shared_ptr<engine::Shader> shader_;
  std::shared_ptr<engine::Material> material_;
};

}  // namespace tessera
