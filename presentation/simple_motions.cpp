/*
 * Moves, turns and scrolls by speed times the frame's delta time, so the pace does not depend on
 * the frame rate. BorderMove carries its current side in `step` from frame to frame, and the
 * scroller carries its summed offset. RandomRotate has no per-frame work and picks its angles on
 * enabling.
 */
#include "presentation/simple_motions.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_object.h"

namespace tessera {
namespace {

float FrameTime() { return engine::Engine::Current().time().deltaTime(); }

}  // namespace

void BorderMove::Start() {
  const engine::Vector3 p = transform().localPosition();
  transform().set_localPosition({borderWMin, borderHMin, p.z});
  step = 1;
}

void BorderMove::Update() {
  engine::Vector3 p = transform().localPosition();
  const float d = speed * FrameTime();
  switch (step) {
    case 1:
      // Distance beyond the border is dropped: at x = 95 with d = 10 and a border of 100, x
      // becomes 100 and the other 5 are not carried into y.
      p.x = std::min(p.x + d, borderWMax);
      if (p.x >= borderWMax) step = 2;
      break;
    case 2:
      p.y = std::min(p.y + d, borderHMax);
      if (p.y >= borderHMax) step = 3;
      break;
    case 3:
      p.x = std::max(p.x - d, borderWMin);
      if (p.x <= borderWMin) step = 4;
      break;
    default:
      p.y = std::max(p.y - d, borderHMin);
      if (p.y <= borderHMin) step = 1;
      break;
  }
  transform().set_localPosition(p);
}

void RandomRotate::OnEnable() {
  if (!open) return;
  auto pick = [this](float lo, float hi) {
    // An equal or reversed range gives its lower value, because the distribution requires lo <=
    // hi.
    if (!(hi > lo)) return lo;
    return std::uniform_real_distribution<float>(lo, hi)(random_);
  };
  transform().set_localEulerAngles({pick(minX, maxX), pick(minY, maxY), pick(minZ, maxZ)});
}

void RotateCircle::Update() {
  const engine::Quaternion spin = engine::Quaternion::Euler({0, 0, speed * FrameTime()});
  // The spin is multiplied on the right, which turns about the object's own z axis and not its
  // parent's.
  transform().set_localRotation(transform().localRotation() * spin);
}

void SM_UVScroller::Update() {
  const float dt = FrameTime();
  // The offset grows even while no renderer or material is found, so one that appears later starts
  // at the accumulated offset.
  offset_ = offset_ + engine::Vector2{speedX * dt, speedY * dt};
  auto* renderer = sceneObject()->GetComponent<engine::Renderer>();
  if (!renderer || targetMaterialSlot < 0) return;
  const auto& materials = renderer->materials();
  if (size_t(targetMaterialSlot) < materials.size() && materials[size_t(targetMaterialSlot)]) {
    materials[size_t(targetMaterialSlot)]->SetTextureOffset("_MainTex", offset_);
  }
}

}  // namespace tessera
