#pragma once
// Easing functions of the tweening library: each maps the elapsed fraction
// of a tween (0..1) to the fraction of the way from the start value to the
// end value. Back and elastic eases overshoot (results outside 0..1).

#include <string_view>

namespace tessera::engine::tween {

enum class Ease : int {
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InBack, OutBack, InOutBack,
  InElastic, OutElastic, InOutElastic,
  InBounce, OutBounce, InOutBounce,
};
inline constexpr int EASE_COUNT = static_cast<int>(Ease::InOutBounce) + 1;

// The eased fraction; Evaluate(e, 0) == 0 and Evaluate(e, 1) == 1 for every ease.
float Evaluate(Ease ease, float t);

// "Linear", "OutQuad", ... ; false for an unknown name.
bool EaseFromName(std::string_view name, Ease& out);
std::string_view EaseName(Ease ease);

}  // namespace tessera::engine::tween
