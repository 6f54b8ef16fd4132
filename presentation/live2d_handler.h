#pragma once
// Live2dHandler: shows one Live2D character on its scene object. Scripts
// load the model, physics and motions through it (synchronously, from text
// assets of the asset manager), hand it the model to show, map screen
// touches into the model's canvas, measure named drawables and read the
// samples of a voice clip for lip sync. Playing motions and setting
// parameters is done by scripts on the runtime's objects directly.
//
// Canvas coordinates: x from 0 (left) to the canvas width W, y from 0 (top)
// down to 1.2·W (bottom), whatever the model's own canvas height. Showing a
// model computes `live2DCanvasPos` (canvas to the object's local square,
// (-1, 1) at the top-left) and `matrix` (local-to-world × live2DCanvasPos)
// once; moving the object later does not move the model until it is shown
// again. After each camera renders, a shown model is updated and drawn.
//
// The handler initialises the Live2D runtime when it first runs and
// disposes its use of it when destroyed (Release), so other handlers keep
// theirs. Main thread only.

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/render/camera.h"
#include "engine/render/matrix4x4.h"
#include "engine/runtimes/live2d/live2d_model.h"
#include "engine/runtimes/live2d/live2d_motion.h"
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"

namespace tessera {

class Live2dHandler : public engine::Component {
 public:
  using Model = engine::live2d::Live2DModel;

  // The model shown; writing it stores the model without showing it anew.
  std::shared_ptr<Model> live2DModel;
  engine::Camera* camera() const { return camera_.get(); }
  void set_camera(engine::Camera* camera) { camera_ = camera; }
  engine::Matrix4x4 live2DCanvasPos;
  engine::Matrix4x4 matrix;
  // The kept lip-sync samples, or none.
  const std::optional<std::vector<float>>& arr() const { return arr_; }

  // Loaders: the bytes of the text asset at `path`, built by the runtime.
  // A missing asset or a file the runtime refuses throws std::runtime_error.
  std::shared_ptr<Model> LoadModel(std::string_view path);
  std::shared_ptr<engine::live2d::L2DPhysics> LoadPhysics(std::string_view path);
  std::shared_ptr<engine::live2d::Live2DMotion> LoadMotion(std::string_view path);

  // Shows `model`, releasing the model shown before (not when it is the same
  // one); null removes the current model.
  void SetLive2dModel(std::shared_ptr<Model> model);
  // The canvas point under screen point (x, y); (0, 0) without a camera.
  engine::Vector2 TouchToModelPoint(float x, float y) const;
  // The named drawable's bounds in canvas coordinates as (minX, maxX, minY,
  // maxY), widened from (canvas width, 0, canvas height, 0); zeros without a
  // model, and zeros with a log line when there is no such drawable.
  engine::Vector4 GetAABBSize(std::string_view drawDataIndex) const;

  // Keeps the clip's samples (as many as it has per channel, from its start); null is ignored.
  void SetLipsClip(const engine::AudioClip* audioClip);
  // Sample `idx` of the kept clip; 0 without one, for idx <= 0 or past the end.
  float GetSampleValue(int idx) const;

  // Clean-up: deletes the shown model's textures, releases it and ends this
  // handler's use of the runtime.
  void Release();

  void Start() override;
  void OnDestroy() override;

 private:
  void ReleaseModel();
  void OnCameraRendered();

  engine::Ref<engine::Camera> camera_;
  std::optional<std::vector<float>> arr_;
  bool runtimeInUse_ = false;
  uint64_t renderHook_ = 0;
};

// The canvas point of a model drawn with `projection` (canvas to local) on
// `object` that lies under screen point (x, y) of `camera`: the inverse of
// the projection's scale and translation.
engine::Vector2 CanvasPointUnder(const engine::Camera& camera, const engine::Transform& object,
                                 const engine::Matrix4x4& projection, float x, float y);

// The bytes of the text asset at `path` through the asset manager; throws
// std::runtime_error naming the caller when there is none.
std::vector<uint8_t> LoadAssetBytes(std::string_view path, std::string_view caller);

}  // namespace tessera
