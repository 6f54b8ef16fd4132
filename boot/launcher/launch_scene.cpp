/*
 * Registers the component types the launch needs and builds the single object it runs on. Register
 * hands Build to the engine under kName, so nothing is created until the engine builds that scene.
 */
#include "boot/launcher/launch_scene.h"

#include "boot/launcher/built_in_dialogue_view_controller.h"
#include "boot/launcher/game_launcher.h"
#include "boot/launcher/game_launcher_view_controller.h"
#include "boot/launcher/update_setting_view_controller.h"
#include "engine/engine.h"
#include "engine/render/camera.h"
#include "engine/ui/ui_camera.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/ui_toolkit.h"

namespace tessera {

void LaunchScene::Register(engine::Engine& engine) {
  engine::RegisterUIComponents(engine);
  auto& registry = engine.components();
  registry.Register<GameLauncher>("GameLauncher");
  registry.Register<GameLauncherViewController>("GameLauncherViewController");
  registry.Register<BuiltInDialogueViewController>("BuiltInDialogueViewController");
  registry.Register<UpdateSettingViewController>("UpdateSettingViewController");
  engine.RegisterScene(std::string(kName), Build);
}

void LaunchScene::Build(engine::Engine&) {
  // The launcher's object is the UI root of its views, so destroying it
  // (Utils.HideGameLoading) takes the launch screen with it.
  auto* launcher = engine::SceneObject::Create("GameLauncher");
  // The UICamera is what LauncherUI::Root searches for when it places a view. GameLauncher is
  // added last, so the root and both cameras are already on the object by then.
  launcher->AddComponent<engine::UIRoot>();
  launcher->AddComponent<engine::UICamera>();
  launcher->AddComponent<engine::Camera>()->set_clearFlags(engine::CameraClearFlags::SolidColor);
  launcher->AddComponent<GameLauncher>();
}

}  // namespace tessera
