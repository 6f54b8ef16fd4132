#include "player/reload_notice.h"

#include <memory>

#include "engine/render/camera.h"
#include "engine/render/layer.h"
#include "engine/render/texture.h"
#include "engine/ui/text/true_type_font.h"
#include "engine/ui/ui_label.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/ui_texture.h"
#include "player/window/window_fonts.h"

namespace tessera::player {
namespace {

// A layer no game camera is told about: the notice's camera draws only it.
constexpr int kNoticeLayer = 31;
constexpr int kBandHeight = 36;

}  // namespace

void ReloadNotice::Build() {
  auto* root = engine::SceneObject::Create("ReloadNotice");
  root->DontDestroyOnLoad();
  root->transform().set_position({-10000, -10000, 0});  // clear of the game's interface roots
  // A unit a pixel: the notice is as big on any window.
  auto* scaling = root->AddComponent<engine::UIRoot>();
  scaling->scalingStyle = engine::UIRoot::Scaling::Flexible;
  scaling->minimumHeight = 1;
  scaling->maximumHeight = 1 << 20;
  // No UI camera: the game's own stays the one that takes the pointer.
  auto* camera = root->AddComponent<engine::Camera>();
  camera->set_orthographic(true);
  camera->set_nearClipPlane(-10);
  camera->set_farClipPlane(10);
  camera->set_clearFlags(engine::CameraClearFlags::Depth);
  camera->set_cullingMask(engine::LayerMask::Of(kNoticeLayer));
  camera->set_depth(10000);
  auto* panel = engine::SceneObject::Create("Panel", root);
  panel->AddComponent<engine::UIPanel>()->set_depth(10000);

  auto* band = engine::SceneObject::Create("Band", panel);
  auto white = std::make_shared<engine::Texture>(1, 1);
  white->SetPixel(0, 0, {1, 1, 1, 1});
  auto* picture = band->AddComponent<engine::UITexture>();
  picture->set_mainTexture(std::move(white));
  picture->set_color({kBand[0], kBand[1], kBand[2], kBand[3]});

  auto* label = engine::SceneObject::Create("Text", panel);
  auto* text = label->AddComponent<engine::UILabel>();
  if (auto font = engine::TrueTypeFont::Find(LAUNCHER_FONT)) text->set_trueTypeFont(std::move(font));
  text->set_fontSize(20);
  text->set_depth(1);
  engine::SetLayerRecursively(*root, kNoticeLayer);
  root_ = root;
  band_ = band;
  label_ = label;
}

void ReloadNotice::Show(const std::string& text) {
  if (!root_) Build();
  // Along the top edge of however tall the interface is now.
  const int height = root_->GetComponent<engine::UIRoot>()->activeHeight();
  root_->GetComponent<engine::Camera>()->set_orthographicSize(static_cast<float>(height) / 2);
  const float top = static_cast<float>(height) / 2 - kBandHeight / 2.0f;
  band_->transform().set_localPosition({0, top, 0});
  band_->GetComponent<engine::UITexture>()->SetDimensions(4 * height, kBandHeight);
  label_->transform().set_localPosition({0, top, 0});
  auto* label = label_->GetComponent<engine::UILabel>();
  label->SetDimensions(2 * height, kBandHeight - 8);
  label->set_text(text);
  root_->SetActive(true);
}

void ReloadNotice::Hide() {
  if (root_) root_->SetActive(false);
}

}  // namespace tessera::player
