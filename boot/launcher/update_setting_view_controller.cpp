/*
 * Shows the screen that picks the update mode and passes the choice on once. OpenView builds the
 * view, stores the handler and wires the five buttons to Press; Press either goes through Choose,
 * which closes the screen and calls the handler, or cleans the data and quits. The shared instance
 * reference decides whether a screen counts as open.
 */
#include "boot/launcher/update_setting_view_controller.h"

#include <string>

#include "boot/launcher/launcher_ui.h"
#include "engine/engine.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_label.h"
#include "ui/lan_manager.h"
#include "update/engine/asset_update.h"

namespace tessera {
namespace {

engine::Ref<UpdateSettingViewController>& InstanceRef() {
  return ViewInstance<UpdateSettingViewController>();
}

}  // namespace

UpdateSettingViewController* UpdateSettingViewController::Instance() { return InstanceRef().get(); }

UpdateSettingViewController* UpdateSettingViewController::OpenView(Handler okHandler) {
  // The new handler is dropped here; the open screen keeps the one it has.
  if (auto* open = Instance()) return open;
  engine::SceneObject* view = LauncherUI::Instantiate(ViewPath);
  if (!view) return nullptr;
  auto* screen = view->AddComponent<UpdateSettingViewController>();
  screen->handler_ = std::move(okHandler);
  InstanceRef() = screen;
  for (int i = 1; i <= 5; ++i) {
    if (auto* button = LauncherUI::Button(view, "Button" + std::to_string(i))) {
      button->onClick.Add(screen, [screen, i] { screen->Press(i); });
      if (auto* label = button->sceneObject()->GetComponentInChildren<engine::UILabel>()) {
        // The template's own text is the key for the translation, so it is read before being
        // overwritten.
        label->set_text(LanManager::GetStringLan(label->text()));
      }
    }
  }
  return screen;
}

void UpdateSettingViewController::CloseView() {
  if (auto* open = Instance()) {
    // Cleared before the object goes, so a new screen can be opened straight away.
    InstanceRef().reset();
    engine::SceneObject::Destroy(open->sceneObject());
  }
}

void UpdateSettingViewController::Choose(UpdateSettingMode mode) {
  // Moved out first, because closing destroys this component's object and the handler may open
  // another screen.
  Handler handler = std::move(handler_);
  CloseView();
  if (handler) handler(mode);
}

void UpdateSettingViewController::Press(int button) {
  switch (button) {
    case 1: Choose(UpdateSettingMode::DEV_TEST); break;
    case 2: Choose(UpdateSettingMode::OFFICIAL_TEST); break;
    case 3: Choose(UpdateSettingMode::OFFICIAL); break;
    case 4:
      if (auto* update = AssetUpdate::Instance()) {
        update->MarkCleanUpResFlag();
        update->CleanUpBundleResFolder();
        update->CleanUpDllFolder();
      }
      engine::Engine::Current().application().Quit();
      break;
    case 5: Choose(UpdateSettingMode::SKIP_UPDATE); break;
    default: break;
  }
}

void UpdateSettingViewController::OnDestroy() {
  // A screen opened in the meantime keeps its registration when the old one is destroyed.
  if (!InstanceRef() || InstanceRef().get() == this) InstanceRef().reset();
}

}  // namespace tessera
