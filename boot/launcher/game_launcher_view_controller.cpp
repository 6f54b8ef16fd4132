/*
 * Builds the launch screen from its template and lets static calls redraw it. OpenView
 * instantiates the view, adds this component to it, records it in a per-engine reference and calls
 * Bind, which looks the widgets up by path and sets their first state. A lookup may yield null and
 * later code tests each widget before use, so a template lacking a part loses just that part. The
 * static Show calls go through Instance(): before a screen exists their values are dropped, not
 * kept for later. OnDestroy gives up the pictures and the reference, after which OpenView can
 * build a new screen.
 */
#include "boot/launcher/game_launcher_view_controller.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "assets/asset_manager.h"
#include "boot/launcher/built_in_dialogue_view_controller.h"
#include "boot/launcher/launcher_ui.h"
#include "engine/engine.h"
#include "engine/render/texture.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_label.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/ui_texture.h"
#include "platform/platform_api.h"
#include "ui/lan_manager.h"
#include "update/engine/asset_update.h"

namespace tessera {
namespace {

engine::Ref<GameLauncherViewController>& InstanceRef() {
  return ViewInstance<GameLauncherViewController>();
}

// Null covers both a missing child and a child without a UITexture. Unlike the LauncherUI lookups,
// this one needs a root that is not null.
engine::UITexture* TextureAt(engine::SceneObject* root, std::string_view path) {
  auto* child = root->FindChild(path);
  return child ? child->GetComponent<engine::UITexture>() : nullptr;
}

}  // namespace

GameLauncherViewController* GameLauncherViewController::Instance() { return InstanceRef().get(); }

GameLauncherViewController* GameLauncherViewController::OpenView(const std::string& version) {
  // With a screen already open the version argument is ignored; ShowVersion changes the line
  // afterwards.
  if (auto* screen = Instance()) return screen;
  engine::SceneObject* view = LauncherUI::Instantiate(ViewPath);
  if (!view) return nullptr;
  auto* screen = view->AddComponent<GameLauncherViewController>();
  InstanceRef() = screen;
  screen->Bind(version);
  return screen;
}

void GameLauncherViewController::Bind(const std::string& version) {
  engine::SceneObject* view = sceneObject();
  logo_ = TextureAt(view, "LogoTexture");
  background_ = TextureAt(view, "InitBgTexture");
  tips_ = LauncherUI::Label(view, "tipsLbl");
  version_ = LauncherUI::Label(view, "TopRightAnchor/VersionLabel");
  if (auto* reset = LauncherUI::Button(view, "TopRightAnchor/resetBtn")) {
    if (auto* text = reset->sceneObject()->GetComponentInChildren<engine::UILabel>()) {
      text->set_text(LanManager::GetStringLan("[u]自助修复[-]"));
    }
    reset->onClick.Add(this, [] { OnResetClick(); });
  }
  LauncherUI::Paint(view, "ProgressBar");
  LauncherUI::Paint(view, "ProgressBar/Track");
  bar_ = TextureAt(view, "ProgressBar");
  fill_ = LauncherUI::Paint(view, "ProgressBar/Fill");
  // Read before ShowProgress first resizes the fill: later widths are shares of this full width,
  // and measuring the fill again after a resize would shrink the scale each time.
  if (fill_) fillWidth_ = float(fill_->width());
  if (bar_) bar_->sceneObject()->SetActive(false);
  FitBackground();
  if (tips_) tips_->sceneObject()->SetActive(false);
  if (version_) version_->set_text(version);
}

void GameLauncherViewController::FitBackground() {
  if (!background_) return;
  // Cover the screen while keeping the reference screen's proportions.
  engine::Vector2 view{float(REFERENCE_WIDTH), float(REFERENCE_HEIGHT)};
  // Without a UI root the reference size stands in, which gives a scale of 1.
  if (auto* root = engine::UIRoot::Find(sceneObject())) view = root->viewSize();
  // The larger ratio wins, so neither side falls short and the other may overhang. A 2668 x 1125
  // view has ratios 2 and 1.5; the scale 2 gives a 2668 x 1500 picture, 375 taller than the view.
  float scale = std::max(view.x / REFERENCE_WIDTH, view.y / REFERENCE_HEIGHT);
  background_->SetDimensions(int(std::lround(REFERENCE_WIDTH * scale)), int(std::lround(REFERENCE_HEIGHT * scale)));
}

void GameLauncherViewController::SetBackground(std::string_view path) {
  if (!background_) return;
  background_->set_mainTexture(nullptr);  // the previous picture goes first
  background_->set_mainTexture(AssetManager::LoadStreamingAssetsTexture(path));
  // Holds the path asked for, whether or not a picture came back from the load.
  backgroundName_ = std::string(path);
}

void GameLauncherViewController::ShowSplash() {
  if (auto* screen = Instance()) screen->SetBackground(SplashTexture);
}

void GameLauncherViewController::ShowLoadingBg() {
  if (auto* screen = Instance()) screen->SetBackground(LoadingBgTexture);
}

void GameLauncherViewController::ShowTips(const std::string& tips) {
  auto* screen = Instance();
  if (!screen || !screen->tips_) return;
  if (tips.empty()) {
    screen->tips_->sceneObject()->SetActive(false);
    return;
  }
  screen->tips_->sceneObject()->SetActive(true);
  screen->tips_->set_text(tips);
}

void GameLauncherViewController::ShowProgress(float fraction) {
  auto* screen = Instance();
  if (!screen || !screen->bar_) return;
  // Negative and zero differ: a negative value removes the whole bar, while 0 leaves the bar
  // visible with its fill hidden.
  if (fraction < 0) {
    screen->bar_->sceneObject()->SetActive(false);
    screen->progress_ = -1;
    return;
  }
  fraction = std::min(fraction, 1.0f);
  // Recorded before the fill is tested, so progress() follows the download even when the template
  // has a bar but no fill. Without a bar it stays at -1.
  screen->progress_ = fraction;
  screen->bar_->sceneObject()->SetActive(true);
  if (!screen->fill_) return;
  // With a full width of 400, a fraction of 0.25 gives 100. At 0.003 the product 1.2 rounds to 1,
  // so the fill is hidden and its size held at 2.
  const int width = int(std::lround(fraction * screen->fillWidth_));
  // A widget is at least 2 wide: an empty bar hides its fill instead.
  screen->fill_->sceneObject()->SetActive(width >= 2);
  screen->fill_->SetDimensions(std::max(width, 2), screen->fill_->height());
}

void GameLauncherViewController::ShowVersion(const std::string& packageFullVer, int packageSvnVersion,
                                             const std::string& fullVer, int svnVersion) {
  auto* screen = Instance();
  if (!screen || !screen->version_) return;
  // Base describes the package and Res the resources in use: "1.2" with 10 and "1.3" with 25 read
  // "Base:1.2.10 Res:1.3.25".
  screen->version_->set_text(fmt::format("App:{0} Base:{1}.{2} Res:{3}.{4}",
                                         engine::Engine::Current().application().version(), packageFullVer,
                                         packageSvnVersion, fullVer, svnVersion));
}

void GameLauncherViewController::OnResetClick() {
  // Nothing is deleted until the player confirms, since the work sits in the first handler and the
  // second is empty. Neither handler captures the screen, so both still work if it is destroyed
  // while the dialog is open.
  BuiltInDialogueViewController::OpenView(
      LanManager::GetStringLan("更新补丁失败，无法进入游戏，可尝试修复"),
      [] {
        // Without an update engine the cleaning is skipped, but the application still restarts or
        // quits.
        if (auto* update = AssetUpdate::Instance()) {
          // Marked, so the end of the run cleans again instead of saving the
          // configuration that still names the deleted downloads.
          update->MarkCleanUpResFlag();
          update->CleanUpBundleResFolder();
          update->CleanUpDllFolder();
        }
        auto& app = engine::Engine::Current().application();
        if (app.platform() == engine::RuntimePlatform::Android) {
          PlatformAPI::RestartGame();
        } else {
          app.Quit();  // no platform restart here: the next start is the restart
        }
      },
      [] {}, DialogPivot::Left, LanManager::GetStringLan("修复"), "取消");
}

std::string GameLauncherViewController::tipText() const { return tips_ ? tips_->text() : std::string(); }
bool GameLauncherViewController::tipVisible() const { return tips_ && tips_->sceneObject()->activeSelf(); }
std::string GameLauncherViewController::versionText() const { return version_ ? version_->text() : std::string(); }
float GameLauncherViewController::progress() const { return progress_; }
std::shared_ptr<engine::Texture> GameLauncherViewController::background() const {
  return background_ ? background_->texture() : nullptr;
}

void GameLauncherViewController::OnDestroy() {
  if (logo_) logo_->set_mainTexture(nullptr);
  if (background_) background_->set_mainTexture(nullptr);
  // A reference that names another live screen is left alone, so a late destruction cannot forget
  // a newer one.
  if (InstanceRef().get() == this || !InstanceRef()) InstanceRef().reset();
}

}  // namespace tessera
