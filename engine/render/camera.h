#pragma once
// A camera component: an orthographic or perspective view from its object's
// position along its forward axis (+z of its rotation), drawing the layers
// of its culling mask into its viewport rectangle of the screen, ordered by
// depth (lower depth draws first).
//
// Coordinate spaces: world units; viewport (0..1 from the bottom-left of the
// camera's rectangle, z = distance in front of the camera in world units);
// screen (pixels from the bottom-left of the screen, same z).
// Main thread only.

#include <vector>

#include "engine/math/vector.h"
#include "engine/render/bounds.h"
#include "engine/scene/component.h"

namespace tessera::engine {

class SceneObject;

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };

struct Ray {
  Vector3 origin;
  Vector3 direction;  // unit length
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
 public:
  bool orthographic() const { return orthographic_; }
  void set_orthographic(bool o) { orthographic_ = o; }
  // Half the view height in world units (orthographic).
  float orthographicSize() const { return orthographicSize_; }
  void set_orthographicSize(float s) { orthographicSize_ = s; }
  // Vertical field of view in degrees (perspective).
  float fieldOfView() const { return fieldOfView_; }
  void set_fieldOfView(float degrees) { fieldOfView_ = degrees; }
  float nearClipPlane() const { return near_; }
  void set_nearClipPlane(float d) { near_ = d; }
  float farClipPlane() const { return far_; }
  void set_farClipPlane(float d) { far_ = d; }
  float depth() const { return depth_; }
  void set_depth(float d) { depth_ = d; }
  int cullingMask() const { return cullingMask_; }
  void set_cullingMask(int mask) { cullingMask_ = mask; }
  // Layers whose objects receive pointer events through this camera.
  int eventMask() const { return eventMask_; }
  void set_eventMask(int mask) { eventMask_ = mask; }
  CameraClearFlags clearFlags() const { return clearFlags_; }
  void set_clearFlags(CameraClearFlags f) { clearFlags_ = f; }
  Color backgroundColor() const { return backgroundColor_; }
  void set_backgroundColor(Color c) { backgroundColor_ = c; }
  // Viewport rectangle as fractions of the screen.
  Rect rect() const { return rect_; }
  void set_rect(Rect r) { rect_ = r; }
  Rect pixelRect() const;
  int pixelWidth() const;
  int pixelHeight() const;
  // Width / height; follows the pixel rectangle unless set.
  float aspect() const;
  void set_aspect(float a) { aspect_ = a; }
  void ResetAspect() { aspect_ = 0; }
  // The main camera flag (the "MainCamera" tag); objects named "MainCamera"
  // or "Main Camera" count as tagged too.
  bool isMainCamera() const;
  void set_isMainCamera(bool m) { mainTag_ = m; }

  Vector3 WorldToViewportPoint(Vector3 world) const;
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;
  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  Vector3 ViewportToScreenPoint(Vector3 viewport) const;
  Vector3 ScreenToViewportPoint(Vector3 screen) const;
  Ray ViewportPointToRay(Vector3 viewport) const;
  Ray ScreenPointToRay(Vector3 screen) const;

  // Whether the camera draws objects of `layer` / of `object`'s layer.
  bool CanSeeLayer(int layer) const;
  // Whether any part of a world box lies inside the view volume.
  bool IsInView(const Bounds& world) const;

  // Copies every camera setting of `other` (not the object or its transform).
  void CopyFrom(const Camera& other);

  // The first enabled main camera, or null.
  static Camera* main();
  // Enabled cameras on active objects, in order of depth (stable).
  static std::vector<Camera*> allCameras();
  static int allCamerasCount() { return int(allCameras().size()); }

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  Vector3 ToLocal(Vector3 world) const;
  Vector3 ToWorld(Vector3 local) const;
  float HalfHeightAt(float distance) const;

  bool orthographic_ = false;
  float orthographicSize_ = 5;
  float fieldOfView_ = 60;
  float near_ = 0.3f;
  float far_ = 1000;
  float depth_ = 0;
  int cullingMask_ = ~0;
  int eventMask_ = ~0;
  CameraClearFlags clearFlags_ = CameraClearFlags::Skybox;
  Color backgroundColor_{0.19f, 0.3f, 0.47f, 0};
  Rect rect_{0, 0, 1, 1};
  float aspect_ = 0;
  bool mainTag_ = false;
};

}  // namespace tessera::engine
