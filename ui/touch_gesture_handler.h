#pragma once
// TouchGestureHandler: forwards the touch-gesture recogniser's gestures to
// one script callback as (TouchGestureType, values...), and picks scene
// objects at screen points for the scripts. Static; the Lua host calls Init
// at start and Release at shutdown.
//
// Values per type: TouchDown and TouchUp the first finger's position
// (touchPos1); LongTapStart touchPos1 as last stored; Swipe and the
// two-finger swipes the swipe vector; Pinch the finger count and the
// distance change; TouchStart, Cancel, SwipeStart and SwipeEnd none. A
// second finger landing during a touch sends nothing; every lift sends
// TouchUp and ends the touch. A script error is logged and forwarding goes
// on. Picking casts a ray from a camera through the screen point against
// the enabled colliders of active objects on the mask's layers.
// Main thread only.

#include <cstdint>
#include <vector>

#include "engine/math/vector.h"
#include "lua/script_function.h"

namespace tessera {
namespace engine {
class Camera;
class SceneObject;
struct GestureEvent;
}  // namespace engine

enum class TouchGestureType : int32_t {
  None = 0, TouchDown = 1, TouchUp = 2, Swipe = 3, LongTapStart = 4, SwipeStart2Finger = 5, Swipe2Finger = 6,
  SwipeEnd2Finger = 7, Pinch = 8, TouchStart = 9, Cancel = 10, UIElementTouchUp = 11, SwipeStart = 12,
  SwipeEnd = 13,
};

class TouchGestureHandler {
 public:
  struct Hit {
    engine::SceneObject* object = nullptr;
    engine::Vector3 point;
  };

  static void Init();
  static void Release();
  static void SetCallback(lua::ScriptFunction callback);
  static int GetTouchCount();
  static void AddCamera(engine::Camera* camera, bool guiCam);
  static void DelCamera(engine::Camera* camera);
  // The nearest hit, or none.
  static bool Select(const engine::Camera& camera, float x, float y, int layerMask, Hit& hit);
  // Every hit, in scene order (not by distance).
  static std::vector<Hit> SelectMultiple(const engine::Camera& camera, float x, float y, int layerMask);

  static bool isTouch();
  static engine::Vector2 touchPos1();
  static engine::Vector2 touchPos2();

  // The recogniser's events (Init subscribes this).
  static void OnGesture(const engine::GestureEvent& e);
};

}  // namespace tessera
