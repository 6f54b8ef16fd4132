/*
 * Turns a tween's elapsed fraction into an eased one and converts eases to and from their names.
 * Evaluate settles both ends itself and picks a formula for the values between them; power and
 * bounce curves share helpers, one direction being another mirrored or halved. No state is kept
 * between calls, and the name lookups rely on kNames following the enum's order.
 */
#include "engine/runtimes/tween/ease.h"

#include <array>
#include <cmath>
#include <numbers>

namespace tessera::engine::tween {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Weight of the squared term in the back eases. InBack is (k+1)t^3 - k*t^2, which dips below 0
// early on yet reaches 1 at t = 1 for any k.
constexpr float kBack = 1.70158f;
constexpr float kBackInOut = kBack * 1.525f;

// Indexed by the enum's value, so an ease added to or moved in Ease needs the same change here; a
// missing entry would leave an empty name at the end.
constexpr std::array<std::string_view, EASE_COUNT> kNames{
    "Linear",    "InSine",    "OutSine",    "InOutSine",    "InQuad",   "OutQuad",   "InOutQuad",
    "InCubic",   "OutCubic",  "InOutCubic", "InQuart",      "OutQuart", "InOutQuart", "InQuint",
    "OutQuint",  "InOutQuint", "InExpo",    "OutExpo",      "InOutExpo", "InCirc",   "OutCirc",
    "InOutCirc", "InBack",    "OutBack",    "InOutBack",    "InElastic", "OutElastic", "InOutElastic",
    "InBounce",  "OutBounce", "InOutBounce",
};

// Four parabolas of the same steepness, each shifted to its own low point. Since n is d squared,
// every arc meets the next at 1: at t = 2/d the second gives n * (0.5/d)^2 + 0.75 = 0.25 + 0.75.
float OutBounce(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

// t^power, eased in, out or both ways.
float InPow(float t, int power) { return std::pow(t, float(power)); }
float OutPow(float t, int power) { return 1 - std::pow(1 - t, float(power)); }
// The two halves meet at 0.5. With power 2, t = 0.25 gives 2 * 0.0625 = 0.125 and t = 0.75 gives 1
// - 0.25/2 = 0.875.
float InOutPow(float t, int power) {
  return t < 0.5f ? std::pow(2.0f, float(power - 1)) * std::pow(t, float(power))
                  : 1 - std::pow(-2 * t + 2, float(power)) / 2;
}

}  // namespace

float Evaluate(Ease ease, float t) {
  // The ends are returned exactly because some formulas miss them: InExpo at 0 would give 2^-10,
  // not 0. Clamping also keeps the square roots of the circular eases from going negative.
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InSine: return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine: return std::sin(t * kPi / 2);
    case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
    case Ease::InQuad: return InPow(t, 2);
    case Ease::OutQuad: return OutPow(t, 2);
    case Ease::InOutQuad: return InOutPow(t, 2);
    case Ease::InCubic: return InPow(t, 3);
    case Ease::OutCubic: return OutPow(t, 3);
    case Ease::InOutCubic: return InOutPow(t, 3);
    case Ease::InQuart: return InPow(t, 4);
    case Ease::OutQuart: return OutPow(t, 4);
    case Ease::InOutQuart: return InOutPow(t, 4);
    case Ease::InQuint: return InPow(t, 5);
    case Ease::OutQuint: return OutPow(t, 5);
    case Ease::InOutQuint: return InOutPow(t, 5);
    case Ease::InExpo: return std::pow(2.0f, 10 * t - 10);
    case Ease::OutExpo: return 1 - std::pow(2.0f, -10 * t);
    case Ease::InOutExpo: return t < 0.5f ? std::pow(2.0f, 20 * t - 10) / 2 : (2 - std::pow(2.0f, -20 * t + 10)) / 2;
    case Ease::InCirc: return 1 - std::sqrt(1 - t * t);
    case Ease::OutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
    case Ease::InOutCirc:
      return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2 : (std::sqrt(1 - std::pow(-2 * t + 2, 2.0f)) + 1) / 2;
    case Ease::InBack: return (kBack + 1) * t * t * t - kBack * t * t;
    case Ease::OutBack: return 1 + (kBack + 1) * std::pow(t - 1, 3.0f) + kBack * std::pow(t - 1, 2.0f);
    case Ease::InOutBack:
      return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((kBackInOut + 1) * 2 * t - kBackInOut)) / 2
                      : (std::pow(2 * t - 2, 2.0f) * ((kBackInOut + 1) * (t * 2 - 2) + kBackInOut) + 2) / 2;
    case Ease::InElastic:
      // A sine wave with a period of 0.3 in t, inside an envelope that doubles every 0.1 and
      // reaches 1 at the end.
      return -std::pow(2.0f, 10 * t - 10) * std::sin((t * 10 - 10.75f) * (2 * kPi / 3));
    case Ease::OutElastic: return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * (2 * kPi / 3)) + 1;
    case Ease::InOutElastic: {
      constexpr float c = 2 * kPi / 4.5f;
      return t < 0.5f ? -(std::pow(2.0f, 20 * t - 10) * std::sin((20 * t - 11.125f) * c)) / 2
                      : (std::pow(2.0f, -20 * t + 10) * std::sin((20 * t - 11.125f) * c)) / 2 + 1;
    }
    case Ease::InBounce: return 1 - OutBounce(1 - t);
    case Ease::OutBounce: return OutBounce(t);
    case Ease::InOutBounce: return t < 0.5f ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
  }
  // Reached only by a value outside the enum, which then plays as linear.
  return t;
}

// The match is exact, including case. On failure out is left untouched.
bool EaseFromName(std::string_view name, Ease& out) {
  for (int i = 0; i < EASE_COUNT; ++i) {
    if (kNames[size_t(i)] == name) {
      out = static_cast<Ease>(i);
      return true;
    }
  }
  return false;
}

// An out-of-range value is named "Linear", in line with how Evaluate treats it.
std::string_view EaseName(Ease ease) {
  int i = static_cast<int>(ease);
  return i >= 0 && i < EASE_COUNT ? kNames[size_t(i)] : std::string_view("Linear");
}

}  // namespace tessera::engine::tween
