#pragma once
// Process-wide settings of the tweening library, held by the TweenManager
// (TweenManager::Init sets them). Main thread only.

#include <string_view>

#include "engine/runtimes/tween/ease.h"

namespace tessera::engine::tween {

// What the library writes to the engine log. Errors are target and callback
// failures; warnings are refused or meaningless requests (a tween appended
// to two sequences, a negative duration); Verbose adds creation and kills.
enum class TweenLogLevel : int { None = 0, ErrorsOnly = 1, Warnings = 2, Verbose = 3 };

struct TweenSettings {
  // Killed tweens are kept and reused for new ones. A handle kept past the
  // kill then controls whatever tween reuses the object; leave it off unless
  // every caller drops its handles on kill.
  bool recycleTweens = false;
  // A tween whose target object was destroyed is killed silently. Off, the
  // tween is still killed (nothing touches the dead target) but an error is
  // logged.
  bool safeMode = true;
  TweenLogLevel logLevel = TweenLogLevel::Warnings;
  // Ease of new tweens (sequences always start linear).
  Ease defaultEase = Ease::OutQuad;
};

// The settings in force: the manager's, or the defaults when there is none.
const TweenSettings& ActiveTweenSettings();
// Writes to the engine log when `level` is within the active log level.
void TweenLog(TweenLogLevel level, std::string_view message);

}  // namespace tessera::engine::tween
