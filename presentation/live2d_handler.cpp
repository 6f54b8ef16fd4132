/*
 * Loads a character's data from text assets, shows one model and answers questions about its
 * canvas. SetLive2dModel fixes the matrices that drawing and TouchToModelPoint rely on, and the
 * hook added in Start updates and draws the model after each camera. Release gives up the model
 * before the runtime, and OnDestroy also removes the hook.
 */
#include "presentation/live2d_handler.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "assets/asset_manager.h"
#include "engine/bundle/text_asset.h"
#include "engine/render/render_model.h"
#include "engine/runtimes/live2d/live2d.h"
#include "logging/game_debug.h"

namespace tessera {

using engine::live2d::Live2D;
using engine::live2d::Live2DMotion;
using engine::live2d::L2DPhysics;

std::vector<uint8_t> LoadAssetBytes(std::string_view path, std::string_view caller) {
  AssetManager* assets = AssetManager::Instance();
  std::shared_ptr<engine::TextAsset> asset = assets ? assets->LoadAsset<engine::TextAsset>(path) : nullptr;
  if (!asset) throw std::runtime_error(std::string(caller) + ": no text asset at " + std::string(path));
  // Copies the bytes, so the result does not depend on the asset staying loaded.
  return {asset->bytes().begin(), asset->bytes().end()};
}

std::shared_ptr<Live2dHandler::Model> Live2dHandler::LoadModel(std::string_view path) {
  auto read = Model::Load(LoadAssetBytes(path, "Live2dHandler.LoadModel"));
  if (!read) throw std::runtime_error(read.error() + " (" + std::string(path) + ")");
  return read.value();
}

std::shared_ptr<L2DPhysics> Live2dHandler::LoadPhysics(std::string_view path) {
  return L2DPhysics::Load(LoadAssetBytes(path, "Live2dHandler.LoadPhysics"));
}

std::shared_ptr<Live2DMotion> Live2dHandler::LoadMotion(std::string_view path) {
  auto read = Live2DMotion::Load(LoadAssetBytes(path, "Live2dHandler.LoadMotion"));
  if (!read) throw std::runtime_error(read.error() + " (" + std::string(path) + ")");
  return read.value();
}

void Live2dHandler::ReleaseModel() {
  if (!live2DModel) return;
  // Textures go first, while the model can still be asked to delete them; the pointer is dropped
  // last.
  live2DModel->DeleteTextures();
  live2DModel->ReleaseModel();
  live2DModel.reset();
}

void Live2dHandler::SetLive2dModel(std::shared_ptr<Model> model) {
  // Showing the same model again must not release it, but still recomputes the matrices below,
  // which is how it catches up with an object that has moved.
  if (model == live2DModel) {
    if (!model) return;
  } else {
    ReleaseModel();
    live2DModel = std::move(model);
  }
  if (!live2DModel) return;
  const float w = live2DModel->GetCanvasWidth();
  // For a width of 1000, x from 0 to 1000 maps to -1 to 1, and y from 0 to 1200 maps to 1 down to
  // -1.
  live2DCanvasPos = engine::Matrix4x4::Ortho(0, w, 1.2f * w, 0, -50, 50);
  matrix = engine::Matrix4x4::LocalToWorld(transform()) * live2DCanvasPos;
  live2DModel->SetMatrix(matrix);
}

engine::Vector2 CanvasPointUnder(const engine::Camera& camera, const engine::Transform& object,
                                 const engine::Matrix4x4& projection, float x, float y) {
  const engine::Vector3 local = object.InverseTransformPoint(camera.ScreenToWorldPoint({x, y, 0}));
  const auto& p = projection.m;
  // Solves local = scale * canvas + translation for each axis, so the projection must have no
  // rotation and non-zero scales. With width 1000, local (0, 0) gives x = (0 + 1) / 0.002 = 500
  // and y = 600.
  return {(local.x - p[0][3]) / p[0][0], (local.y - p[1][3]) / p[1][1]};
}

engine::Vector2 Live2dHandler::TouchToModelPoint(float x, float y) const {
  const engine::Camera* cam = camera_.get();
  return cam ? CanvasPointUnder(*cam, transform(), live2DCanvasPos, x, y) : engine::Vector2{};
}

engine::Vector4 Live2dHandler::GetAABBSize(std::string_view drawDataIndex) const {
  if (!live2DModel) return {};
  const auto points = live2DModel->GetTransformedPoints(live2DModel->GetDrawDataIndex(drawDataIndex));
  if (points.empty()) {
    GameDebug::Log("<color=#ffeb04>" + std::string(drawDataIndex) + "不存在</color>");
    return {};
  }
  float minX = live2DModel->GetCanvasWidth(), minY = live2DModel->GetCanvasHeight(), maxX = 0, maxY = 0;
  // Points are flat x, y pairs. On a canvas wider than 200 and higher than 300, (200, 300) and
  // (400, 500) give (200, 400, 300, 500).
  for (size_t i = 0; i + 1 < points.size(); i += 2) {
    minX = std::min(minX, points[i]);
    maxX = std::max(maxX, points[i]);
    minY = std::min(minY, points[i + 1]);
    maxY = std::max(maxY, points[i + 1]);
  }
  return {minX, maxX, minY, maxY};
}

void Live2dHandler::SetLipsClip(const engine::AudioClip* audioClip) {
  if (!audioClip) return;
  // A negative count is clamped before the cast, which would otherwise turn it into a huge size.
  std::vector<float> samples(size_t(std::max(0, audioClip->samples())));
  if (!samples.empty()) audioClip->GetData(samples, 0);
  arr_ = std::move(samples);
}

float Live2dHandler::GetSampleValue(int idx) const {
  if (!arr_ || idx <= 0 || size_t(idx) >= arr_->size()) return 0;
  return (*arr_)[size_t(idx)];
}

void Live2dHandler::Start() {
  Live2D::Init();
  runtimeInUse_ = true;
  // The hook holds a Ref rather than a bare pointer, and does nothing when the handler can no
  // longer be reached.
  renderHook_ = engine::RenderModel::AddPostRenderHook([self = engine::Ref<Live2dHandler>(this)](engine::Camera&) {
    if (Live2dHandler* handler = self.get()) handler->OnCameraRendered();
  });
}

void Live2dHandler::OnCameraRendered() {
  if (!live2DModel) return;
  live2DModel->Update();
  live2DModel->Draw();
}

void Live2dHandler::Release() {
  ReleaseModel();
  // The flag pairs each Init with one Dispose, so calling Release before destruction, or
  // destroying a handler that never started, does not end another handler's use.
  if (runtimeInUse_) Live2D::Dispose();
  runtimeInUse_ = false;
}

void Live2dHandler::OnDestroy() {
  Release();
  if (renderHook_) engine::RenderModel::RemovePostRenderHook(renderHook_);
  renderHook_ = 0;
}

}  // namespace tessera
