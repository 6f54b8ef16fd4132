#pragma once
// SimpleModel: a stand-alone Live2D model display set up on a scene
// template. When it starts it initialises the runtime and loads: the model
// from mocFile's bytes, texture i of textureFiles as the model's texture i,
// drawing layer 0, the projection Ortho(0, W, W, 0, -50, 50) for canvas
// width W (a square canvas), physics from physicsFile when given, and, when
// `path` is set, the motion at that asset path played at 30 frames per
// second in a loop. Every frame (loading first when needed) it sets the
// model's matrix to local-to-world × projection; while the game runs and
// the primary pointer button goes down it logs the model point under the
// screen centre as "<x>>><y>"; it plays the motion and updates the model.
// After each camera renders it draws the model when its render mode is
// the immediate one. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/template_setters.h"
#include "engine/bundle/text_asset.h"
#include "engine/render/camera.h"
#include "engine/render/matrix4x4.h"
#include "engine/render/texture.h"
#include "engine/runtimes/live2d/live2d_model.h"
#include "engine/runtimes/live2d/live2d_motion.h"
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"

namespace tessera {

class SimpleModel : public engine::Component, public engine::TemplateConfigurable {
 public:
  std::shared_ptr<engine::TextAsset> mocFile;
  std::shared_ptr<engine::TextAsset> physicsFile;
  std::vector<std::shared_ptr<engine::Texture>> textureFiles;
  std::string path;
  // The camera for the logged centre point; the main camera when unset.
  engine::Ref<engine::Camera> camera;

  const std::shared_ptr<engine::live2d::Live2DModel>& model() const { return model_; }
  const std::shared_ptr<engine::live2d::Live2DMotion>& motion() const { return motion_; }
  const engine::Matrix4x4& projection() const { return projection_; }

  void Start() override;
  void Update() override;
  void OnDestroy() override;
  // Template properties: "mocFile", "physicsFile" (text assets),
  // "textureFiles" (textures), "path".
  bool SetTemplateProperty(std::string_view name, const engine::TemplateValue& value) override;

 private:
  // False (logged) when there is no usable model file.
  bool Load();
  void OnCameraRendered();

  std::shared_ptr<engine::live2d::Live2DModel> model_;
  std::shared_ptr<engine::live2d::L2DPhysics> physics_;
  std::shared_ptr<engine::live2d::Live2DMotion> motion_;
  engine::live2d::MotionQueueManager motionQueue_;
  engine::Matrix4x4 projection_;
  bool runtimeInUse_ = false;
  bool loadFailed_ = false;
  uint64_t renderHook_ = 0;
};

}  // namespace tessera
