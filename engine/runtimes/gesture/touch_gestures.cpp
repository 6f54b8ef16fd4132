/*
 * Turns each frame's touches, or the left mouse button standing in for one finger, into gesture
 * events for the subscribers. Update passes lifts and landings to Lift and Land, stores the newest
 * positions in fingers_, then runs Move, which compares each finger's position with where it was
 * last frame and where it started. Every event leaves through Emit.
 */
#include "engine/runtimes/gesture/touch_gestures.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/core/per_engine.h"

namespace tessera::engine {
namespace {

struct InstanceState {
  Ref<TouchGestures> instance;
};
InstanceState& State() { return PerEngine<InstanceState>(); }

float Length(Vector2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
float Distance(Vector2 a, Vector2 b) { return Length({a.x - b.x, a.y - b.y}); }

}  // namespace

TouchGestures& TouchGestures::Instance() {
  if (TouchGestures* g = TryInstance()) return *g;
  SceneObject* object = SceneObject::Create("TouchGestures");
  object->DontDestroyOnLoad();
  TouchGestures* g = object->AddComponent<TouchGestures>();
  State().instance = g;
  return *g;
}

TouchGestures* TouchGestures::TryInstance() { return State().instance.get(); }

// Ids count up from 1, so 0 is not handed out as a subscription.
uint64_t TouchGestures::Subscribe(Listener listener) {
  listeners_.emplace_back(nextId_, std::move(listener));
  return nextId_++;
}

void TouchGestures::Unsubscribe(uint64_t id) {
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void TouchGestures::AddCamera(Camera* camera, bool guiCam) {
  if (!IsAlive(camera)) return;
  for (auto& entry : cameras_) {
    if (entry.camera.get() == camera) {
      entry.guiCam = guiCam;
      return;
    }
  }
  cameras_.push_back({camera, guiCam});
}

void TouchGestures::DelCamera(Camera* camera) {
  // Entries whose camera has since died are swept out along with the one asked for.
  std::erase_if(cameras_, [camera](const CameraEntry& e) { return !e.camera || e.camera.get() == camera; });
}

void TouchGestures::Emit(GestureEvent e) {
  e.simulated = simulating_;
  // A copy, so listeners may subscribe or unsubscribe while being called.
  const auto listeners = listeners_;
  // A listener removed during delivery still gets this event; one added during it first hears the
  // next.
  for (const auto& [id, listener] : listeners) listener(e);
}

void TouchGestures::Land(int id, Vector2 at, double now) {
  // Sent before the finger is stored, so touchCount() is still 0 for listeners here.
  if (fingers_.empty()) Emit({GestureType::TouchStart});
  if (fingers_.size() == 1) {
    // A second finger ends what the first was doing alone.
    Finger& first = fingers_.begin()->second;
    if (first.swiping) Emit({GestureType::SwipeEnd, first.pos});
    first.swiping = false;
    first.longTapped = true;  // no long tap once two fingers are down
  }
  fingers_[id] = Finger{at, at, at, now};
  Emit({GestureType::TouchDown, at, {}, 0, touchCount()});
}

void TouchGestures::EndTwoFinger() {
  if (!twoFingerSwiping_) return;
  twoFingerSwiping_ = false;
  Emit({GestureType::SwipeEnd2Finger});
}

void TouchGestures::Lift(int id, Vector2 at) {
  auto it = fingers_.find(id);
  if (it == fingers_.end()) return;
  // Both checks run before the erase, so the counts still include the finger being lifted.
  if (fingers_.size() == 2) EndTwoFinger();
  if (fingers_.size() == 1 && it->second.swiping) Emit({GestureType::SwipeEnd, at});
  fingers_.erase(it);
  if (fingers_.size() == 1) {
    // The finger left behind swipes only if it moves on from here.
    Finger& rest = fingers_.begin()->second;
    rest.start = rest.pos;
    rest.longTapped = true;
  }
  Emit({GestureType::TouchUp, at, {}, 0, touchCount()});
}

void TouchGestures::Move(double now) {
  if (fingers_.size() == 1) {
    Finger& f = fingers_.begin()->second;
    const Vector2 delta{f.pos.x - f.last.x, f.pos.y - f.last.y};
    // Measured from the start point, not per frame, so slow drags count too. With a threshold of
    // 10, a finger down at (100, 100) is still at rest at (106, 108), exactly 10 away, but swipes
    // at (107, 108).
    if (!f.swiping && Distance(f.pos, f.start) > swipeThreshold) {
      f.swiping = true;
      f.longTapped = true;
      Emit({GestureType::SwipeStart, f.pos});
    }
    if (f.swiping && (delta.x != 0 || delta.y != 0)) Emit({GestureType::Swipe, f.pos, delta});
    if (!f.swiping && !f.longTapped && now - f.downAt >= longTapTime) {
      f.longTapped = true;
      Emit({GestureType::LongTapStart, f.pos});
    }
  } else if (fingers_.size() == 2) {
    Finger& a = fingers_.begin()->second;
    Finger& b = std::next(fingers_.begin())->second;
    const Vector2 da{a.pos.x - a.last.x, a.pos.y - a.last.y};
    const Vector2 db{b.pos.x - b.last.x, b.pos.y - b.last.y};
    const Vector2 mean{(da.x + db.x) / 2, (da.y + db.y) / 2};
    const float pinch = Distance(a.pos, b.pos) - Distance(a.last, b.last);
    const Vector2 centre{(a.pos.x + b.pos.x) / 2, (a.pos.y + b.pos.y) / 2};
    // The larger of spread and shared movement wins. One finger moving 10 pixels straight away
    // from a still one gives pinch 10 against mean 5, a Pinch; both moving 10 the same way gives
    // pinch 0 and mean 10, a swipe.
    if (std::abs(pinch) > twoFingerThreshold && std::abs(pinch) > Length(mean)) {
      Emit({GestureType::Pinch, centre, {}, pinch, 2});
    } else if (Length(mean) > twoFingerThreshold) {
      // A pinch frame in between leaves this flag set, so the swipe resumes without a second
      // start.
      if (!twoFingerSwiping_) {
        twoFingerSwiping_ = true;
        Emit({GestureType::SwipeStart2Finger, centre, mean, 0, 2});
      }
      Emit({GestureType::Swipe2Finger, centre, mean, 0, 2});
    }
  }
  // Runs for any number of fingers, so dropping from three to two causes no jump in the next
  // deltas.
  for (auto& [id, f] : fingers_) f.last = f.pos;
}

void TouchGestures::Update() {
  Engine& engine = Engine::Current();
  const Input& input = engine.input();
  const double now = engine.time().unscaledTime();

  if (input.touchCount() > 0 || !simulateWithMouse) {
    // Lifted while simulating_ is still true, so the closing events are marked as simulated.
    if (simulating_ && !fingers_.empty()) Lift(fingers_.begin()->first, input.mousePosition());
    simulating_ = false;
    bool cancelled = false;
    for (const Touch& t : input.touches()) {
      if (t.phase == TouchPhase::Canceled) cancelled = true;
      if (t.phase == TouchPhase::Ended) Lift(t.fingerId, t.position);
    }
    // Cancelling drops the remaining fingers without a TouchUp or swipe end; lifts from this frame
    // have already been reported.
    if (cancelled) {
      fingers_.clear();
      twoFingerSwiping_ = false;
      Emit({GestureType::Cancel});
      return;
    }
    for (const Touch& t : input.touches()) {
      if (t.phase == TouchPhase::Began) Land(t.fingerId, t.position, now);
    }
    for (const Touch& t : input.touches()) {
      if (auto it = fingers_.find(t.fingerId); it != fingers_.end()) it->second.pos = t.position;
    }
  } else {
    // The mouse as one finger.
    const Vector2 at = input.mousePosition();
    if (input.GetMouseButtonUp(0) && !fingers_.empty()) Lift(fingers_.begin()->first, at);
    if (input.GetMouseButtonDown(0) && fingers_.empty()) {
      simulating_ = true;
      Land(-1, at, now);
    }
    // The simulated finger is stored under id -1.
    if (auto it = fingers_.find(-1); it != fingers_.end()) it->second.pos = at;
    if (fingers_.empty()) simulating_ = false;
  }
  Move(now);
}

void TouchGestures::OnDestroy() {
  listeners_.clear();
  // Another live instance stays registered when this one goes.
  if (State().instance.get() == this || !State().instance) State().instance = nullptr;
}

}  // namespace tessera::engine
