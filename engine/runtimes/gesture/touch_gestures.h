#pragma once
// TouchGestures: the engine's touch-gesture recogniser. Once per frame (its
// frame step, after the input phase) it reads the engine's touches — or,
// with no touch screen in use, the left mouse button as one simulated
// finger — and reports gestures to its subscribers, in this order within a
// frame: lifts, then landings, then movement.
//
//   TouchStart       the first finger of a sequence lands (no values)
//   TouchDown        a finger lands (its position; fingers = fingers down)
//   LongTapStart     one finger held within swipeThreshold for longTapTime
//   SwipeStart       one finger first moves beyond swipeThreshold
//   Swipe            that finger moves (swipe = movement this frame)
//   SwipeEnd         that finger lifts after swiping (before its TouchUp)
//   SwipeStart2Finger, Swipe2Finger, SwipeEnd2Finger
//                    two fingers move together (swipe = mean movement);
//                    the end comes when either lifts
//   Pinch            the distance between two fingers changes more than
//                    they move together (pinchDelta = change, fingers = 2)
//   TouchUp          a finger lifts (its position; fingers = fingers left)
//   Cancel           the system cancelled the touches; the sequence ends
//
// A two-finger frame is either a pinch or a two-finger swipe, never both;
// it needs movement beyond twoFingerThreshold to count. Positions are
// screen pixels from the bottom-left; durations use the unscaled clock.
// Cameras added with AddCamera are kept for callers that test touches
// against them (guiCam marks interface cameras). Main thread only; the
// instance lives on a persistent scene object "TouchGestures".

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "engine/math/vector.h"
#include "engine/scene/scene_object.h"

namespace tessera::engine {

class Camera;

enum class GestureType {
  TouchStart, TouchDown, TouchUp, LongTapStart, SwipeStart, Swipe, SwipeEnd,
  SwipeStart2Finger, Swipe2Finger, SwipeEnd2Finger, Pinch, Cancel,
};

struct GestureEvent {
  GestureType type = GestureType::TouchStart;
  Vector2 position;    // the finger's (or the fingers' mean) position
  Vector2 swipe;       // swipe movement
  float pinchDelta = 0;
  int fingers = 0;
  bool simulated = false;  // from the mouse
};

class TouchGestures : public Component {
 public:
  using Listener = std::function<void(const GestureEvent&)>;

  float swipeThreshold = 10;     // pixels
  float twoFingerThreshold = 2;  // pixels per frame
  float longTapTime = 0.5f;      // seconds
  bool simulateWithMouse = true;

  // The instance, made on first use.
  static TouchGestures& Instance();
  static TouchGestures* TryInstance();

  uint64_t Subscribe(Listener listener);
  void Unsubscribe(uint64_t id);

  // Fingers tracked now (a simulated finger counts).
  int touchCount() const { return static_cast<int>(fingers_.size()); }
  bool simulating() const { return simulating_; }

  void AddCamera(Camera* camera, bool guiCam);
  void DelCamera(Camera* camera);
  struct CameraEntry {
    Ref<Camera> camera;
    bool guiCam = false;
  };
  const std::vector<CameraEntry>& cameras() const { return cameras_; }

  void Update() override;
  void OnDestroy() override;

 private:
  struct Finger {
    Vector2 start, pos, last;
    double downAt = 0;
    bool swiping = false;
    bool longTapped = false;
  };
  void Emit(GestureEvent e);
  void Land(int id, Vector2 at, double now);
  void Lift(int id, Vector2 at);
  void Move(double now);
  void EndTwoFinger();

  std::map<int, Finger> fingers_;
  bool simulating_ = false;
  bool twoFingerSwiping_ = false;
  std::vector<std::pair<uint64_t, Listener>> listeners_;
  uint64_t nextId_ = 1;
  std::vector<CameraEntry> cameras_;
};

}  // namespace tessera::engine
