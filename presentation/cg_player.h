#pragma once
// CGPlayer: the full-screen opening movie. PlayCG makes a scene object
// "CGPlayer" with an audio source and this component, makes it the current
// player and tells the channel SDK "startPlayCG" with 30000 (ms). When the
// component first runs it records the analytics step "PlayCG" / "Play",
// plays the movie full screen over black with the current control mode
// (the platform's movie player, when one is installed, takes over until
// the movie ends or is cancelled), waits for the end of the frame twice and
// stops: "StopMov" in the engine log, the step "PlayCG" / "Finish", the
// player's object destroyed and the finish action run once. A movie that
// cannot play still ends that way, and a player destroyed before it
// stopped runs its finish action too, so the action always runs once.
//
// The channel SDK, analytics and movie player live in layers above this
// one: they are reached through the Hooks the platform layer installs
// (without them those steps do nothing). Main thread only.

#include <functional>
#include <string>
#include <string_view>

#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"
#include "lua/script_function.h"

namespace tessera {

class CGPlayer : public engine::Component {
 public:
  // The engine's full-screen movie control modes.
  static constexpr int FULL_CONTROLS = 0, MINIMAL_CONTROLS = 1, CANCEL_ON_INPUT = 2, HIDDEN = 3;

  struct Hooks {
    std::function<void(std::string_view method, int value)> channelNotice;  // channel SDK
    std::function<void(std::string_view event, std::string_view step)> analyticsStep;
    std::function<void(const std::string& path, int controlMode)> playMovie;  // returns when it ended
  };
  static void SetHooks(Hooks hooks);

  std::string cgPath;
  std::function<void()> onFinish;

  static CGPlayer* curPlayer();
  static bool skipcg();
  static void set_skipcg(bool skip);
  static int playMode();

  // Plays regardless of "skip_cg"; the script function is called (then
  // released) when the movie ends.
  static engine::SceneObject* PlayCG(std::string cgPath, lua::ScriptFunction callback);
  // When the movie may not play, runs onFinish at once and makes nothing (null).
  static engine::SceneObject* PlayCG(std::string cgPath, std::function<void()> onFinish);
  // False when the data folder holds a file "skip_cg".
  static bool IsCanPlayCG();
  static bool IsSkipCG() { return skipcg(); }
  // The control mode of later movies: 0 full, 1 minimal, 2 cancel on input, 3 hidden.
  static void SetPlayMode(int mode);

  void StopMov();
  bool finished() const { return finished_; }

  void Start() override;
  void OnDestroy() override;

 private:
  static engine::SceneObject* Create(std::string cgPath, std::function<void()> onFinish);
  engine::Routine Play();
  void Finish();

  bool finished_ = false;
};

}  // namespace tessera
