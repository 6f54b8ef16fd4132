/*
 * Loads a Live2D model with optional physics and a looping motion, then animates and draws it.
 * Start initialises the runtime and hooks into camera rendering before the first Load; Update
 * repeats Load, which returns at once when a model is present or loading has failed. Update
 * prepares the pose and OnCameraRendered draws it, once per camera. OnDestroy undoes this in
 * order: hook, model, runtime.
 */
#include "presentation/simple_model.h"

#include <cstdio>
#include <string>

#include "engine/bundle/template_value.h"
#include "engine/engine.h"
#include "engine/render/render_model.h"
#include "engine/render/screen.h"
#include "engine/runtimes/live2d/live2d.h"
#include "logging/game_debug.h"
#include "presentation/live2d_handler.h"

namespace tessera {

using engine::live2d::L2DPhysics;
using engine::live2d::Live2D;
using engine::live2d::Live2DModel;
using engine::live2d::Live2DMotion;

namespace {

// Numbers as the log shows them: a float's seven significant digits.
std::string Number(float value) {
  // Seven digits give 1234.568 for 1234.5678 and a plain 0.1 for 0.1f.
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", double(value));
  return text;
}

}  // namespace

bool SimpleModel::SetTemplateProperty(std::string_view name, const engine::TemplateValue& value) {
  if (name == "mocFile") {
    mocFile = value.AsAsset<engine::TextAsset>();
  } else if (name == "physicsFile") {
    physicsFile = value.AsAsset<engine::TextAsset>();
  } else if (name == "textureFiles") {
    textureFiles.clear();
    // Each element is pushed, whatever it yields, because its position is the texture number
    // passed to SetTexture in Load.
    for (size_t i = 0; i < value.size(); ++i) textureFiles.push_back(value[i].AsAsset<engine::Texture>());
  } else if (name == "path") {
    path = value.AsString();
  } else {
    return false;
  }
  return true;
}

void SimpleModel::Start() {
  Live2D::Init();
  runtimeInUse_ = true;
  // The hook holds a Ref and tests it on each call instead of capturing a bare `this`.
  renderHook_ = engine::RenderModel::AddPostRenderHook([self = engine::Ref<SimpleModel>(this)](engine::Camera&) {
    if (SimpleModel* model = self.get()) model->OnCameraRendered();
  });
  Load();
}

bool SimpleModel::Load() {
  if (model_) return true;
  // Remembering the failure keeps Update from reading the file and logging the same error every
  // frame.
  if (loadFailed_) return false;
  if (!mocFile) {
    loadFailed_ = true;
    GameDebug::LogError("SimpleModel: no model file on " + sceneObject()->name());
    return false;
  }
  auto read = Live2DModel::Load(mocFile->bytes());
  if (!read) {
    loadFailed_ = true;
    GameDebug::LogError("SimpleModel: " + read.error());
    return false;
  }
  model_ = read.value();
  for (size_t i = 0; i < textureFiles.size(); ++i) model_->SetTexture(int(i), textureFiles[i]);
  model_->layer = 0;
  const float w = model_->GetCanvasWidth();
  projection_ = engine::Matrix4x4::Ortho(0, w, w, 0, -50, 50);
  if (physicsFile) physics_ = L2DPhysics::Load(physicsFile->bytes());
  if (!path.empty()) {
    // A motion that can't be loaded is only logged: model_ is already set, so the model is shown
    // without it and the motion is not tried again.
    try {
      auto motion = Live2DMotion::Load(LoadAssetBytes(path, "SimpleModel"));
      if (!motion) throw std::runtime_error(motion.error());
      motion_ = motion.value();
      motion_->SetFps(30);
      motion_->SetLoop(true);
      motionQueue_.StartMotion(motion_);
    } catch (const std::exception& e) {
      GameDebug::LogError(std::string("SimpleModel: ") + e.what());
    }
  }
  return true;
}

void SimpleModel::Update() {
  if (!Load()) return;
  model_->SetMatrix(engine::Matrix4x4::LocalToWorld(transform()) * projection_);
  engine::Engine& engine = engine::Engine::Current();
  if (engine.input().GetMouseButtonDown(0)) {
    if (engine::Camera* cam = camera ? camera.get() : engine::Camera::main()) {
      const engine::Vector2 p = CanvasPointUnder(*cam, transform(), projection_, engine::Screen::width() / 2.0f,
                                                 engine::Screen::height() / 2.0f);
      GameDebug::Log(Number(p.x) + ">>" + Number(p.y));
    }
  }
  // The order matters: the motion sets the parameters, physics then works from them, and Update
  // builds the pose from the result.
  motionQueue_.UpdateParam(*model_, engine.time().deltaTime());
  if (physics_) physics_->UpdateParam(*model_);
  model_->Update();
}

void SimpleModel::OnCameraRendered() {
  if (model_ && model_->renderMode == Live2DModel::RenderMode::Immediate) model_->Draw();
}

void SimpleModel::OnDestroy() {
  if (renderHook_) engine::RenderModel::RemovePostRenderHook(renderHook_);
  renderHook_ = 0;
  if (model_) {
    model_->DeleteTextures();
    model_->ReleaseModel();
  }
  // Dispose pairs with the Init in Start, so it is skipped when Start never ran, and it comes
  // after the model has been released.
  if (runtimeInUse_) Live2D::Dispose();
  runtimeInUse_ = false;
}

}  // namespace tessera
