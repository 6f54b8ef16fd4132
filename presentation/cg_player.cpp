/*
 * Plays a movie on a temporary scene object and reports its end through a finish action. Both
 * PlayCG overloads go through Create, whose object starts the Play routine; that calls the movie
 * hook, lets two frames pass and calls StopMov. StopMov and OnDestroy both lead to Finish, which
 * runs the action. Hooks, current player, skip flag and control mode are kept per engine, so hooks
 * must be installed before Create for its notice to go out.
 */
#include "presentation/cg_player.h"

#include <filesystem>
#include <memory>

#include "engine/audio/audio_source.h"
#include "engine/core/per_engine.h"
#include "engine/engine.h"
#include "logging/game_debug.h"

namespace tessera {
namespace {

struct PlayerState {
  CGPlayer::Hooks hooks;
  engine::Ref<CGPlayer> current;
  bool skipcg = false;
  int playMode = CGPlayer::CANCEL_ON_INPUT;
};
PlayerState& State() { return engine::PerEngine<PlayerState>(); }

void Step(std::string_view step) {
  if (State().hooks.analyticsStep) State().hooks.analyticsStep("PlayCG", step);
}

}  // namespace

void CGPlayer::SetHooks(Hooks hooks) { State().hooks = std::move(hooks); }
CGPlayer* CGPlayer::curPlayer() { return State().current.get(); }
bool CGPlayer::skipcg() { return State().skipcg; }
void CGPlayer::set_skipcg(bool skip) { State().skipcg = skip; }
int CGPlayer::playMode() { return State().playMode; }

void CGPlayer::SetPlayMode(int mode) {
  // A value outside 0 to 3 is ignored and the earlier mode stays: 4 or -1 leaves CANCEL_ON_INPUT
  // in force on a fresh engine.
  if (mode >= FULL_CONTROLS && mode <= HIDDEN) State().playMode = mode;
}

bool CGPlayer::IsCanPlayCG() {
  const std::filesystem::path data = engine::Engine::Current().application().persistentDataPath();
  std::error_code error;
  // With an error code passed, a failed lookup yields false instead of throwing, so an unreadable
  // folder lets the movie play.
  return !std::filesystem::exists(data / "skip_cg", error);
}

engine::SceneObject* CGPlayer::Create(std::string cgPath, std::function<void()> onFinish) {
  auto* object = engine::SceneObject::Create("CGPlayer");
  object->AddComponent<engine::AudioSource>();
  auto* player = object->AddComponent<CGPlayer>();
  player->cgPath = std::move(cgPath);
  player->onFinish = std::move(onFinish);
  State().current = player;
  if (State().hooks.channelNotice) State().hooks.channelNotice("startPlayCG", 30000);
  return object;
}

engine::SceneObject* CGPlayer::PlayCG(std::string cgPath, lua::ScriptFunction callback) {
  // std::function needs a copyable target; through the shared pointer, copies of the lambda refer
  // to one script function.
  auto fn = std::make_shared<lua::ScriptFunction>(std::move(callback));
  return Create(std::move(cgPath), [fn] {
    fn->Call();
    fn->Dispose();
  });
}

engine::SceneObject* CGPlayer::PlayCG(std::string cgPath, std::function<void()> onFinish) {
  if (!IsCanPlayCG()) {
    if (onFinish) onFinish();
    return nullptr;
  }
  return Create(std::move(cgPath), std::move(onFinish));
}

void CGPlayer::Start() { StartRoutine(Play()); }

engine::Routine CGPlayer::Play() {
  Step("Play");
  if (State().hooks.playMovie) {
    try {
      State().hooks.playMovie(cgPath, State().playMode);
    } catch (const std::exception& e) {
      GameDebug::LogException(e);  // the movie could not play: it still ends below
    }
  }
  co_await engine::NextFrame{};
  co_await engine::NextFrame{};
  StopMov();
}

void CGPlayer::Finish() {
  if (finished_) return;
  // Set before the action runs, so an action that stops or destroys this player cannot run it
  // again.
  finished_ = true;
  if (auto action = std::move(onFinish)) action();
}

void CGPlayer::StopMov() {
  if (finished_) return;
  GameDebug::Log("StopMov");
  Step("Finish");
  engine::SceneObject::Destroy(sceneObject());
  Finish();
}

void CGPlayer::OnDestroy() { Finish(); }

}  // namespace tessera
