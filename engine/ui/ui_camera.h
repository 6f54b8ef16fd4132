#pragma once
// UICamera: the interface's event system. Each frame (its frame step) the
// first enabled UI camera reads the mouse, the touches and the keys from
// engine.input(), finds the object under each pointer and sends it the
// notifications of IUIEventReceiver (see ui_event_receiver.h for the order).
//
// Hit test: the UI cameras are tried in order of their render camera's
// depth (highest first, cameras without one count as 0); each searches the
// tree of its interface root for enabled UIColliders on active objects of a
// layer in its eventReceiverMask. A hit counts when the object's widget is
// visible and accepts the point (hitCheck), or, for an object without a
// widget, when the nearest rectangle above it is not transparent; when the
// object or something under it carries a widget (its raycast depth); and
// when every panel above it shows the point. The hit with the highest
// raycast depth (panel depth, then widget depth) wins; ties keep scene order.
//
// Screen points are pixels from the bottom-left. The view: the camera's
// object is the view's centre, one screen pixel is the root's
// pixelSizeAdjustment interface units. A render Camera on the same object
// is kept matching (orthographic, the root's active height) when
// syncCamera is set. Thresholds are screen pixels; double clicks are two
// clicks on one object within doubleClickInterval seconds of the engine's
// unscaled clock. Main thread only; the event state resets with the engine.

#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "engine/bundle/template_setters.h"
#include "engine/input/input.h"
#include "engine/math/vector.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/ui_event_receiver.h"

namespace tessera::engine {

class Camera;

struct UIHit {
  SceneObject* object = nullptr;
  Vector3 point;  // world
  int depth = 0;  // raycast depth
};

class UICamera : public Component, public TemplateConfigurable {
 public:
  // One pointer: the mouse (touchId -1) or a finger.
  struct MouseOrTouch {
    int touchId = -1;
    Vector2 pos, lastPos, delta, totalDelta;
    Ref<SceneObject> current;  // under the pointer now
    Ref<SceneObject> last;     // under the pointer at the last drag step
    Ref<SceneObject> pressed;  // where the press began
    Ref<SceneObject> dragged;
    bool dragStarted = false;
    bool clickable = true;  // has not moved beyond the click threshold
  };

  int eventReceiverMask = ~0;
  bool useMouse = true;
  bool useTouch = true;
  bool useKeyboard = true;
  float mouseDragThreshold = 4;
  float mouseClickThreshold = 10;
  float touchDragThreshold = 40;
  float touchClickThreshold = 40;
  float doubleClickInterval = 0.25f;
  float tooltipDelay = 1;
  bool syncCamera = true;

  // Conversions between screen pixels and the interface's world plane.
  Vector3 ScreenToWorldPoint(Vector2 screen) const;
  Vector2 WorldToScreenPoint(Vector3 world) const;
  // The world direction the view looks along.
  Vector3 viewDirection() const;
  // The render camera on the same object, or null.
  Camera* cachedCamera() const;
  // The tree this camera sends events into: its root's object (or its own).
  SceneObject* eventRoot() const;

  // Every enabled collider under the screen point, unfiltered, cameras in
  // order and then scene order.
  static std::vector<UIHit> RaycastAll(Vector2 screen);
  // The object under the screen point (see the file comment).
  static bool Raycast(Vector2 screen, UIHit& hit);
  static SceneObject* ObjectUnder(Vector2 screen);
  // An interface object with a collider is under the screen point (a tap
  // there is the interface's, not the world's).
  static bool IsOverUI(Vector2 screen);
  // The raycast depth of the topmost widget at or under `object`, or NO_WIDGET.
  static constexpr int NO_WIDGET = std::numeric_limits<int>::max();
  static int CalculateRaycastDepth(const SceneObject* object);

  // Event state of the last frame step.
  static SceneObject* hoveredObject();
  static SceneObject* selectedObject();
  static void set_selectedObject(SceneObject* object);
  // The pointer whose notification is being sent, or null outside one.
  static const MouseOrTouch* currentTouch();
  static int currentTouchID();
  // The camera, screen position and hit of the last processed pointer.
  static UICamera* currentCamera();
  static Vector2 lastEventPosition();
  static UIHit lastHit();
  static bool isDragging();
  static KeyCode currentKey();
  // The toolkit's global click notification: called for every click on any
  // interface object, after the object's own receivers.
  static uint64_t AddClickListener(std::function<void(SceneObject*)> listener);
  static void RemoveClickListener(uint64_t id);
  // The camera that processes input this frame, and all live ones by depth.
  static UICamera* eventHandler();
  static std::vector<UICamera*> list();

  // Sends a notification to every enabled receiver on `target`.
  template <class F>
  static void Notify(SceneObject* target, F&& call) {
    if (!IsAlive(target) || !target->activeInHierarchy()) return;
    std::vector<std::shared_ptr<Component>> receivers;
    for (const auto& c : target->components()) {
      if (dynamic_cast<IUIEventReceiver*>(c.get())) receivers.push_back(c);
    }
    for (const auto& c : receivers) {
      if (!c->IsDestroyed() && c->isActiveAndEnabled()) call(*dynamic_cast<IUIEventReceiver*>(c.get()));
    }
  }

  void Awake() override;
  void OnDestroy() override;
  void Update() override;
  bool SetTemplateProperty(std::string_view name, const TemplateValue& value) override;

 private:
  void SyncCamera();
  void CollectHits(Vector2 screen, std::vector<UIHit>& out) const;
  void ProcessMouse(const Input& input, double now);
  void ProcessTouches(const Input& input, double now);
  void ProcessKeys(const Input& input);
  void ProcessPointer(MouseOrTouch& t, bool pressed, bool released, bool isMouse, double now);
  SceneObject* Pick(MouseOrTouch& t);

  uint64_t order_ = 0;
};

}  // namespace tessera::engine
