#pragma once
// Four simple motions for effects, each driven by the frame time:
//   BorderMove    runs round a rectangle of local positions: from
//                 (borderWMin, borderHMin) along +x, +y, -x, -y at `speed`
//                 units per second, clamped to each border it reaches.
//   RandomRotate  each time it is enabled (and `open`), random local Euler
//                 angles within the given ranges, in degrees.
//   RotateCircle  spins about its local z axis at `speed` degrees per second.
//   SM_UVScroller scrolls the "_MainTex" offset of the renderer's material
//                 in slot targetMaterialSlot by (speedX, speedY) per second.
// Main thread only.

#include <random>

#include "engine/math/vector.h"
#include "engine/scene/component.h"

namespace tessera {

class BorderMove : public engine::Component {
 public:
  float speed = 20;
  float borderWMin = -100, borderWMax = 100;
  float borderHMin = -100, borderHMax = 100;
  int step = 1;  // 1: +x, 2: +y, 3: -x, 4: -y

  void Start() override;
  void Update() override;
};

class RandomRotate : public engine::Component {
 public:
  float minX = 0, maxX = 0, minY = 0, maxY = 0, minZ = 0, maxZ = 0;
  bool open = true;

  void OnEnable() override;

 private:
  std::mt19937 random_{std::random_device{}()};
};

class RotateCircle : public engine::Component {
 public:
  float speed = 200;

  void Update() override;
};

class SM_UVScroller : public engine::Component {
 public:
  int targetMaterialSlot = 0;
  float speedX = 0.5f, speedY = 0.5f;
  engine::Vector2 offset() const { return offset_; }

  void Update() override;

 private:
  engine::Vector2 offset_;
};

}  // namespace tessera
