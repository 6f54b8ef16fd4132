#pragma once
// GameLauncher: the component of the launch scene and the first framework
// code that runs. Before the first frame it sets up the build settings,
// logging and the services the update needs; then it runs the launch as a
// chain of states, each started when the previous one calls back: the
// launch screen, the network check, reconciling the data folder with the
// package, the static configuration, the fastest CDN's version manifest,
// the client package check, the resource update, the script update and its
// validation, the common assets, and finally the interface root "GameRoot"
// with the Lua host attached. Every state reports its analytics step, shows
// its tip on the launch screen and, on failure, a dialog whose answers
// repeat the state or quit. The update engine's fatal errors end the launch
// in the error dialog, whose only button quits.
//
// While resources download, the launch screen's bar shows the share of
// the bytes done.
//
// The escape (back) key asks whether to quit, in every state, until scripts
// destroy the launcher's object (Utils.HideGameLoading).
//
// One instance, main thread only; its static state is cleared with the engine.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"
#include "update/andriod_update_info.h"

namespace tessera {

class AssetUpdate;
class VersionConfig;

class GameLauncher : public engine::Component {
 public:
  static constexpr std::string_view andriodUpdateFileName = "andriodUpdateInfo.json";
  static constexpr std::string_view GameRootTemplate = "UI/GameRoot";
  static constexpr std::string_view GameRootName = "GameRoot";
  static constexpr std::string_view CATEGORY = "GameLauncher";

  static GameLauncher* Instance();
  static inline bool isTestVersionConfig = false;
  static inline bool isTestHttpRoot = false;
  static inline std::optional<AndriodUpdateInfo> andriodUpdateInfo;

  // The update engine's progress tip and fatal-error handlers.
  static void ShowTips(const std::string& text);
  // An empty message quits at once; any other shows it with "确定", which quits.
  static void ShowError(const std::string& msg);
  static void RestartGame();

  // How the launch ended, for the player's exit status: an error dialog was
  // shown (a fatal update error), and the Lua host started on "GameRoot".
  static bool errorShown();
  static bool handedOver();
  // Why the hand-over failed (empty when it did not, or did not happen yet).
  static const std::string& handOverError();

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  engine::Ref<GameLauncher> Alive();
  std::function<void()> Later(void (GameLauncher::*state)());
  void SetupServices();
  void CreateUpdateEngine();
  engine::Routine LoadingRoutine();
  void CheckNetwork();
  void SwitchLoadMode();
  void OnCheckOutGameRes(bool needRestart);
  void ShowTestScreen();
  void LoadStaticConfig();
  void FetchVersionConfig();
  void CheckClientUpdate();
  void UpdateCodeAndRes();
  void StartLoadPackageGameConfig();
  void OnUpdateAssetFinish();
  void HandOver();
  void ShowVersionLine();
  std::string RemoteVersionText() const;
  void ShowDownloadProgress();
  static void Step(std::string_view step, std::string_view category = CATEGORY);
  static std::string Lan(std::string_view text);

  AssetUpdate* update_ = nullptr;
  std::string localVersionText_ = "null";
  // The bytes the running resource download had left when it began; -1
  // while none runs.
  int64_t downloadTotal_ = -1;
};

}  // namespace tessera
