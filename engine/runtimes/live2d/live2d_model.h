#pragma once
// Live2DModel: a layered 2D model deformed by parameters. The model file
// is this runtime's own small JSON form (see README.md): a canvas size,
// parameters with ranges and defaults, and drawables — each an identifier,
// a texture number, its points in canvas coordinates (x, y pairs; y grows
// downwards) and deformers that move the points by a parameter's value
// times per-point offsets.
//
// Update recomputes every drawable's transformed points from the current
// parameter values; Draw draws with the drawing matrix (canvas to world)
// and the textures; drawing itself is the window's business, the model
// counts its draws. Release drops the drawables and textures; a released
// model keeps its canvas size and draws nothing. Main thread only.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/matrix4x4.h"
#include "engine/render/texture.h"
#include "engine/runtimes/common/load_result.h"

namespace tessera::engine::live2d {

class Live2DModel {
 public:
  // How the model is drawn: at once after each camera (Immediate), or by
  // a renderer of the scene.
  enum class RenderMode : int { Immediate = 0, Renderer = 1 };

  struct Parameter {
    std::string id;
    float min = 0, max = 1, defaultValue = 0, value = 0;
  };
  struct Deformer {
    int parameter = 0;
    std::vector<float> offsets;  // per point, per unit of the parameter
  };
  struct Drawable {
    std::string id;
    int texture = 0;
    std::vector<float> points;  // x, y pairs, canvas coordinates
    std::vector<Deformer> deformers;
    std::vector<float> transformed;
  };

  // Reads a model file; the reason when it cannot. Never throws.
  static runtimes::LoadResult<std::shared_ptr<Live2DModel>> Load(std::span<const uint8_t> bytes);

  float GetCanvasWidth() const { return canvasWidth_; }
  float GetCanvasHeight() const { return canvasHeight_; }

  // Drawables by identifier; -1 when there is none.
  int GetDrawDataIndex(std::string_view id) const;
  int GetDrawableCount() const { return int(drawables_.size()); }
  const Drawable* GetDrawable(int index) const;
  // x, y pairs in canvas coordinates as of the last Update (the points at
  // rest before the first); empty for an unknown index.
  std::span<const float> GetTransformedPoints(int index) const;

  int GetParamIndex(std::string_view id) const;
  // 0 for an unknown parameter.
  float GetParamFloat(std::string_view id) const;
  // Moves the value `weight` of the way to `value`, kept in the parameter's
  // range; unknown parameters are ignored.
  void SetParamFloat(std::string_view id, float value, float weight = 1);
  void AddToParamFloat(std::string_view id, float value, float weight = 1);
  const std::vector<Parameter>& parameters() const { return parameters_; }

  void SetMatrix(const Matrix4x4& matrix) { matrix_ = matrix; }
  const Matrix4x4& GetMatrix() const { return matrix_; }

  void SetTexture(int index, std::shared_ptr<Texture> texture);
  std::shared_ptr<Texture> GetTexture(int index) const;
  // Destroys and forgets every texture given to the model.
  void DeleteTextures();
  void ReleaseModel();
  bool released() const { return released_; }

  int layer = 0;
  RenderMode renderMode = RenderMode::Immediate;

  void Update();
  void Draw();
  int updateCount() const { return updates_; }
  int drawCount() const { return draws_; }

 private:
  float canvasWidth_ = 0, canvasHeight_ = 0;
  std::vector<Parameter> parameters_;
  std::vector<Drawable> drawables_;
  std::vector<std::shared_ptr<Texture>> textures_;
  Matrix4x4 matrix_;
  bool released_ = false;
  int updates_ = 0, draws_ = 0;
};

}  // namespace tessera::engine::live2d
