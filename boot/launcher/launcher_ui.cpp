/*
 * Finds the object that launcher views hang under, instantiates templates there and fetches their
 * widgets by path. Instantiate asks Root for the parent; Label, Button and Paint then work on the
 * object it returned. Those three answer null for a null root, so a failed Instantiate can be
 * passed straight to them. Button and Paint also complete what the template left out.
 */
#include "boot/launcher/launcher_ui.h"

#include "logging/game_debug.h"
#include "engine/bundle/resources.h"
#include "engine/bundle/scene_template.h"
#include "engine/render/texture.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_camera.h"
#include "engine/ui/ui_collider.h"
#include "engine/ui/ui_label.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/ui_texture.h"

namespace tessera {

engine::SceneObject* LauncherUI::Root() {
  if (auto* camera = engine::UICamera::eventHandler()) return camera->sceneObject();
  // With no event handler set, the first listed camera that has an object serves; a new root is
  // made only when none does.
  for (auto* camera : engine::UICamera::list()) {
    if (camera && camera->sceneObject()) return camera->sceneObject();
  }
  auto* root = engine::SceneObject::Create("UIRoot");
  root->AddComponent<engine::UIRoot>();
  root->AddComponent<engine::UICamera>();
  return root;
}

engine::SceneObject* LauncherUI::Instantiate(std::string_view path) {
  auto asset = engine::Resources::Load(path, engine::ObjectType::Of<engine::SceneTemplate>());
  auto view = std::dynamic_pointer_cast<engine::SceneTemplate>(asset);
  // The cast also yields null for an asset of another type, so that case logs the same message as
  // an absent one.
  if (!view) {
    GameDebug::LogError("built-in view missing from the package: " + std::string(path));
    return nullptr;
  }
  return view->Instantiate(Root());
}

engine::UILabel* LauncherUI::Label(engine::SceneObject* root, std::string_view path) {
  auto* child = root ? root->FindChild(path) : nullptr;
  return child ? child->GetComponent<engine::UILabel>() : nullptr;
}

engine::UIButton* LauncherUI::Button(engine::SceneObject* root, std::string_view path) {
  auto* child = root ? root->FindChild(path) : nullptr;
  if (!child) return nullptr;
  // An existing button or collider is kept as the template set it; only the missing pieces are
  // added.
  if (auto* button = child->GetComponent<engine::UIButton>()) return button;
  if (!child->GetComponent<engine::UICollider>()) child->AddComponent<engine::UICollider>();
  return child->AddComponent<engine::UIButton>();
}

engine::UITexture* LauncherUI::Paint(engine::SceneObject* root, std::string_view path) {
  struct Plain {
    std::shared_ptr<engine::Texture2D> texture;
  };
  auto* child = root ? root->FindChild(path) : nullptr;
  auto* surface = child ? child->GetComponent<engine::UITexture>() : nullptr;
  if (!surface || surface->texture()) return surface;
  // One white picture per engine, made on first use and shared by the painted surfaces, so drawing
  // into it would change them all.
  auto& plain = engine::PerEngine<Plain>().texture;
  if (!plain) {
    plain = std::make_shared<engine::Texture2D>(2, 2);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 2; ++x) plain->SetPixel(x, y, engine::Color::white());
    }
    plain->Apply();
  }
  surface->set_mainTexture(plain);
  return surface;
}

size_t LauncherUI::CharCount(std::string_view text) {
  size_t count = 0;
  for (unsigned char c : text) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped. "a确" is the four bytes 61
    // E7 A1 AE, of which A1 and AE are skipped, giving 2.
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

void LauncherUI::Note(const std::string& line) { GameDebug::Log(line); }

}  // namespace tessera
