#pragma once
// Scene-wide drawing settings: ambient light, fog, reflections and halos.
// Distances in world units. Main thread only; the settings reset with the
// engine to the values below.

#include "engine/math/vector.h"

namespace tessera::engine {

enum class AmbientMode { Skybox, Trilight, Flat, Custom };
enum class FogMode { Linear = 1, Exponential = 2, ExponentialSquared = 3 };

struct RenderSettings {
  AmbientMode ambientMode = AmbientMode::Skybox;
  Color ambientLight{0.212f, 0.227f, 0.259f, 1};
  float ambientIntensity = 1;
  Color ambientSkyColor{0.212f, 0.227f, 0.259f, 1};
  Color ambientEquatorColor{0.114f, 0.125f, 0.133f, 1};
  Color ambientGroundColor{0.047f, 0.043f, 0.035f, 1};
  int defaultReflectionResolution = 128;
  bool fog = false;
  Color fogColor{0.5f, 0.5f, 0.5f, 1};
  FogMode fogMode = FogMode::ExponentialSquared;
  float fogDensity = 0.01f;
  float fogStartDistance = 0;
  float fogEndDistance = 300;
  float haloStrength = 0.5f;

  static RenderSettings& Current();
};

}  // namespace tessera::engine
