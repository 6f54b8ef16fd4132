/*
 * Converts points between world, viewport and screen space, culls boxes against the view volume,
 * and keeps the per-engine list of enabled cameras. World points go through ToLocal into camera
 * space, are scaled by the half-height of the view at their depth, and then by pixelRect; the
 * reverse path undoes the same steps. The enable, disable and destroy hooks maintain the list that
 * main and allCameras read.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "engine/render/layer.h"
#include "engine/core/per_engine.h"
#include "engine/render/screen.h"
#include "engine/scene/scene_object.h"

namespace tessera::engine {
namespace {

// Cameras in the order they were enabled.
struct CameraList {
  // Weak references, so the list does not keep a camera alive. OnEnable is the one place that adds
  // to it, which is what makes the static_casts to Camera valid.
  std::vector<std::weak_ptr<Object>> enabled;
};
CameraList& Cameras() { return PerEngine<CameraList>(); }

void Forget(const Camera* camera) {
  auto& list = Cameras().enabled;
  std::erase_if(list, [camera](const std::weak_ptr<Object>& w) {
    auto strong = w.lock();
    return !strong || strong.get() == camera;
  });
}

// Moves a depth near zero out to 1e-6 with its sign kept, so the perspective division has a usable
// divisor.
float Safe(float z) { return std::fabs(z) < 1e-6f ? (z < 0 ? -1e-6f : 1e-6f) : z; }

}  // namespace

Rect Camera::pixelRect() const {
  float w = float(Screen::width()), h = float(Screen::height());
  float x0 = std::clamp(rect_.x, 0.0f, 1.0f), y0 = std::clamp(rect_.y, 0.0f, 1.0f);
  float x1 = std::clamp(rect_.x + rect_.width, 0.0f, 1.0f), y1 = std::clamp(rect_.y + rect_.height, 0.0f, 1.0f);
  // Edges are clamped, not the size: x 0.5 with width 1 on a 1000-pixel screen covers pixels 500
  // to 1000. A rectangle wholly off the screen gets zero size.
  return {x0 * w, y0 * h, (x1 - x0) * w, (y1 - y0) * h};
}

int Camera::pixelWidth() const { return int(std::lround(pixelRect().width)); }
int Camera::pixelHeight() const { return int(std::lround(pixelRect().height)); }

float Camera::aspect() const {
  if (aspect_ > 0) return aspect_;
  Rect r = pixelRect();
  return r.height > 0 ? r.width / r.height : 1.0f;
}

bool Camera::isMainCamera() const {
  if (mainTag_) return true;
  auto* owner = sceneObject();
  return owner && (owner->name() == "MainCamera" || owner->name() == "Main Camera");
}

Vector3 Camera::ToLocal(Vector3 world) const {
  const Transform& t = transform();
  // Only position and rotation count; the transform's scale plays no part in the view.
  return t.rotation().Inverse() * (world - t.position());
}

Vector3 Camera::ToWorld(Vector3 local) const {
  const Transform& t = transform();
  return t.position() + t.rotation() * local;
}

float Camera::HalfHeightAt(float distance) const {
  if (orthographic_) return orthographicSize_;
  // With a 60 degree field of view this is distance * tan(30°), about 5.77 at distance 10.
  return distance * std::tan(fieldOfView_ * 0.5f * std::numbers::pi_v<float> / 180.0f);
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  Vector3 l = ToLocal(world);
  // For a perspective point behind the camera the half-height is negative, which mirrors x and y;
  // callers must check that the returned z is positive.
  float hh = orthographic_ ? orthographicSize_ : HalfHeightAt(Safe(l.z));
  if (std::fabs(hh) < 1e-9f) hh = 1e-9f;
  // Orthographic size 5 and aspect 2: local (5, 2.5, 3) gives 0.5 + 5/20 and 0.5 + 2.5/10, so
  // (0.75, 0.75, 3).
  return {0.5f + l.x / (2 * hh * aspect()), 0.5f + l.y / (2 * hh), l.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 v) const {
  float hh = HalfHeightAt(v.z);
  // In perspective, z = 0 makes the half-height zero, so every viewport point maps to the camera's
  // position. Callers must pass the wanted distance in z.
  return ToWorld({(v.x - 0.5f) * 2 * hh * aspect(), (v.y - 0.5f) * 2 * hh, v.z});
}

Vector3 Camera::ViewportToScreenPoint(Vector3 v) const {
  Rect r = pixelRect();
  return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vector3 Camera::ScreenToViewportPoint(Vector3 s) const {
  Rect r = pixelRect();
  return {r.width > 0 ? (s.x - r.x) / r.width : 0, r.height > 0 ? (s.y - r.y) / r.height : 0, s.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }
Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const { return ViewportToWorldPoint(ScreenToViewportPoint(screen)); }

Ray Camera::ViewportPointToRay(Vector3 v) const {
  Vector3 nearPoint = ViewportToWorldPoint({v.x, v.y, near_});
  Vector3 farPoint = ViewportToWorldPoint({v.x, v.y, far_});
  Vector3 dir = (farPoint - nearPoint).Normalized();
  // Fallback to the forward axis when there is no direction to use, as when the near and far
  // planes coincide.
  if (dir == Vector3{}) dir = transform().rotation() * Vector3{0, 0, 1};
  return {nearPoint, dir};
}

Ray Camera::ScreenPointToRay(Vector3 screen) const { return ViewportPointToRay(ScreenToViewportPoint(screen)); }

bool Camera::CanSeeLayer(int layer) const { return LayerMask::Contains(cullingMask_, layer); }

bool Camera::IsInView(const Bounds& world) const {
  Vector3 lo = world.min(), hi = world.max();
  Vector3 corners[8];
  for (int i = 0; i < 8; ++i) {
    // The bits of i choose the corner: i = 5 (binary 101) takes hi.x, lo.y, hi.z.
    corners[i] = ToLocal({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
  }
  const float a = aspect();
  // Half-height at distance 1; halfH multiplies it by depth instead of computing the tangent for
  // each corner.
  const float slope = orthographic_ ? 0.0f : HalfHeightAt(1.0f);
  // Each test says whether a local point lies outside one face of the view
  // volume; the box is out of view when all corners are outside one face.
  auto halfH = [&](const Vector3& p) { return orthographic_ ? orthographicSize_ : slope * p.z; };
  const std::function<bool(const Vector3&)> outside[] = {
      [&](const Vector3& p) { return p.z < near_; },
      [&](const Vector3& p) { return p.z > far_; },
      [&](const Vector3& p) { return p.x > halfH(p) * a; },
      [&](const Vector3& p) { return p.x < -halfH(p) * a; },
      [&](const Vector3& p) { return p.y > halfH(p); },
      [&](const Vector3& p) { return p.y < -halfH(p); },
  };
  for (const auto& test : outside) {
    if (std::all_of(std::begin(corners), std::end(corners), test)) return false;
  }
  return true;
}

void Camera::CopyFrom(const Camera& o) {
  orthographic_ = o.orthographic_;
  orthographicSize_ = o.orthographicSize_;
  fieldOfView_ = o.fieldOfView_;
  near_ = o.near_;
  far_ = o.far_;
  depth_ = o.depth_;
  cullingMask_ = o.cullingMask_;
  eventMask_ = o.eventMask_;
  clearFlags_ = o.clearFlags_;
  backgroundColor_ = o.backgroundColor_;
  rect_ = o.rect_;
  // The main camera flag is left out, so a copy does not become a main camera through this call.
  aspect_ = o.aspect_;
}

Camera* Camera::main() {
  for (const auto& weak : Cameras().enabled) {
    auto strong = weak.lock();
    auto* camera = static_cast<Camera*>(strong.get());
    // List order decides here, not depth: of several main cameras, the one enabled earliest wins.
    if (camera && camera->isActiveAndEnabled() && camera->isMainCamera()) return camera;
  }
  return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
  std::vector<Camera*> cameras;
  for (const auto& weak : Cameras().enabled) {
    auto strong = weak.lock();
    auto* camera = static_cast<Camera*>(strong.get());
    if (camera && camera->isActiveAndEnabled()) cameras.push_back(camera);
  }
  // Equal depths keep the order in which the cameras were enabled.
  std::stable_sort(cameras.begin(), cameras.end(), [](Camera* a, Camera* b) { return a->depth() < b->depth(); });
  return cameras;
}

void Camera::OnEnable() {
  // Removing any old entry first prevents duplicates and moves a re-enabled camera to the end.
  Forget(this);
  Cameras().enabled.push_back(weak_from_this());
}

void Camera::OnDisable() { Forget(this); }
void Camera::OnDestroy() { Forget(this); }

}  // namespace tessera::engine
