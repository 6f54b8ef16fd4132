/*
 * Works out world position, rotation and scale on demand by recursing through the parent chain,
 * and converts world values back to local ones when they are set. Only local values are stored, so
 * a parent's move needs no update here, but a world read costs a walk to the root. Hierarchy calls
 * go through the owning scene object.
 */
#include "engine/scene/transform.h"

#include "engine/scene/scene_object.h"

namespace tessera::engine {
namespace {
// A zero divisor gives 0 on that axis, not infinity or NaN: (6, 4, 5) by (2, 0, 1) gives (3, 0,
// 5).
Vector3 SafeDivide(Vector3 v, Vector3 s) {
  auto div = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
  return {div(v.x, s.x), div(v.y, s.y), div(v.z, s.z)};
}
}  // namespace

Transform* Transform::parent() const {
  SceneObject* p = sceneObject() ? sceneObject()->parent() : nullptr;
  return p ? &p->transform() : nullptr;
}

Vector3 Transform::position() const {
  Transform* p = parent();
  return p ? p->TransformPoint(localPosition_) : localPosition_;
}

void Transform::set_position(Vector3 world) {
  Transform* p = parent();
  localPosition_ = p ? p->InverseTransformPoint(world) : world;
}

Quaternion Transform::rotation() const {
  Transform* p = parent();
  return p ? p->rotation() * localRotation_ : localRotation_;
}

void Transform::set_rotation(Quaternion world) {
  Transform* p = parent();
  // World is parent times local, so the parent's inverse must stand on the left; quaternion
  // products do not commute.
  localRotation_ = p ? p->rotation().Inverse() * world : world;
}

Vector3 Transform::lossyScale() const {
  Transform* p = parent();
  return p ? p->lossyScale().Scale(localScale_) : localScale_;
}

Vector3 Transform::TransformPoint(Vector3 local) const { return position() + rotation() * lossyScale().Scale(local); }

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
  // Undoes TransformPoint in reverse order: move, then rotation, then scale.
  return SafeDivide(rotation().Inverse() * (world - position()), lossyScale());
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  sceneObject()->SetParent(parent ? parent->sceneObject() : nullptr, worldPositionStays);
}

int Transform::childCount() const { return static_cast<int>(sceneObject()->children().size()); }

Transform* Transform::GetChild(int index) const {
  const auto& children = sceneObject()->children();
  if (index < 0 || static_cast<size_t>(index) >= children.size()) return nullptr;
  return &children[static_cast<size_t>(index)]->transform();
}

Transform* Transform::Find(std::string_view path) const {
  SceneObject* child = sceneObject()->FindChild(path);
  return child ? &child->transform() : nullptr;
}

}  // namespace tessera::engine
