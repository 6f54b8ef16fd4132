#pragma once
// GameLauncherViewController: the launch screen, built from the package's
// built-in template "Built-inAssets/GameLauncherView": a logo, a background
// picture fitted to a 1334 x 750 reference screen ("InitBgTexture": the
// splash "Textures/splash", then the loading background
// "Textures/loginBG", both read from the package), the progress tip
// ("tipsLbl", hidden while there is no tip), the version line and the
// repair button ("TopRightAnchor/VersionLabel", "TopRightAnchor/resetBtn").
// Beneath the tip, a bar ("ProgressBar" with its "Fill", plain surfaces
// coloured by the template) shows a download's share done; hidden until a
// download begins. The repair button asks, then cleans the downloaded resources and the
// code-library folders and restarts the application (on the desktop, which
// cannot restart itself, it quits); the clean-up flag stays marked so the
// end of the run does not save a configuration naming deleted files.
//
// One screen at a time (the static operations work on it); a component on
// the screen's object under the UI root. When the object is destroyed the
// screen releases its pictures and is forgotten. Main thread only.

#include <memory>
#include <string>
#include <string_view>

#include "engine/scene/component.h"

namespace tessera {

namespace engine {
class Texture;
class UILabel;
class UITexture;
}  // namespace engine

class GameLauncherViewController : public engine::Component {
 public:
  static constexpr std::string_view ViewPath = "Built-inAssets/GameLauncherView";
  static constexpr std::string_view SplashTexture = "Textures/splash";
  static constexpr std::string_view LoadingBgTexture = "Textures/loginBG";
  static constexpr int REFERENCE_WIDTH = 1334;
  static constexpr int REFERENCE_HEIGHT = 750;

  // Creates the screen when there is none; null when the package lacks the template.
  static GameLauncherViewController* OpenView(const std::string& version);
  static GameLauncherViewController* Instance();

  static void ShowSplash();
  static void ShowLoadingBg();
  // An empty text hides the tip line; without a screen nothing happens.
  static void ShowTips(const std::string& tips);
  // The download bar ("ProgressBar", its fill "ProgressBar/Fill"): filled
  // to `fraction` (0..1); a negative one hides the bar.
  static void ShowProgress(float fraction);
  // "App:{0} Base:{1}.{2} Res:{3}.{4}"
  static void ShowVersion(const std::string& packageFullVer, int packageSvnVersion, const std::string& fullVer,
                          int svnVersion);
  // The repair button's question and its answers.
  static void OnResetClick();

  // What the screen shows (for the player's log and tests).
  std::string tipText() const;
  bool tipVisible() const;
  std::string versionText() const;
  // The bar's fill, 0..1; -1 while the bar is hidden or missing.
  float progress() const;
  std::shared_ptr<engine::Texture> background() const;
  std::string backgroundName() const { return backgroundName_; }

  void OnDestroy() override;

 private:
  void Bind(const std::string& version);
  void SetBackground(std::string_view path);
  void FitBackground();

  engine::UITexture* logo_ = nullptr;
  engine::UITexture* background_ = nullptr;
  engine::UILabel* tips_ = nullptr;
  engine::UILabel* version_ = nullptr;
  engine::UITexture* bar_ = nullptr;
  engine::UITexture* fill_ = nullptr;
  float fillWidth_ = 0;  // the fill's width when full
  float progress_ = -1;
  std::string backgroundName_;
};

}  // namespace tessera
