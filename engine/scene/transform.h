/*
 * Stores three local values as its only state and computes the world values from them at each
 * call. The world setters convert into the space of the parent held at that moment, so a later
 * move of the parent carries this object along.
 */
#pragma once
// Position, rotation and scale of a scene object relative to its parent,
// and the world values derived through the parent chain.

#include "engine/math/vector.h"
#include "engine/scene/component.h"

namespace tessera::engine {

class Transform : public Component {
 public:
  Vector3 localPosition() const { return localPosition_; }
  void set_localPosition(Vector3 p) { localPosition_ = p; }
  Quaternion localRotation() const { return localRotation_; }
  void set_localRotation(Quaternion q) { localRotation_ = q; }
  // The angles are recomputed from the quaternion, so they may differ from the ones set while
  // meaning the same rotation.
  Vector3 localEulerAngles() const { return localRotation_.EulerAngles(); }
  void set_localEulerAngles(Vector3 e) { localRotation_ = Quaternion::Euler(e); }
  Vector3 localScale() const { return localScale_; }
  void set_localScale(Vector3 s) { localScale_ = s; }

  Vector3 position() const;
  void set_position(Vector3 world);
  Quaternion rotation() const;
  void set_rotation(Quaternion world);
  Vector3 eulerAngles() const { return rotation().EulerAngles(); }
  void set_eulerAngles(Vector3 e) { set_rotation(Quaternion::Euler(e)); }
  Vector3 lossyScale() const;

  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;
  // The delta is in the parent's space; this object's own rotation and scale do not affect it.
  void Translate(Vector3 delta) { localPosition_ += delta; }

  Transform* parent() const;
  void SetParent(Transform* parent, bool worldPositionStays = true);
  int childCount() const;
  Transform* GetChild(int index) const;
  // Child by "/"-separated path of names.
  Transform* Find(std::string_view path) const;

 private:
  Vector3 localPosition_;
  Quaternion localRotation_;
  // Starts at one because scales multiply down the chain.
  Vector3 localScale_ = Vector3::one();
};

}  // namespace tessera::engine
