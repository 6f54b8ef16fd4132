/*
 * Every function works on one State record per engine, which holds the subscription, the script
 * callback, the touch flag and two stored positions. Init subscribes OnGesture; each recogniser
 * event then arrives there, may update the stored touch, and leaves through Send as a type number
 * plus values. LongTapStart and the static getters only read what earlier touch events stored.
 * Picking does not use that state: SelectMultiple walks the scene tree with Collect, and Select
 * reduces its list to the nearest hit.
 */
#include "ui/touch_gesture_handler.h"

#include <functional>

#include "engine/engine.h"
#include "engine/render/camera.h"
#include "engine/render/layer.h"
#include "engine/core/per_engine.h"
#include "engine/runtimes/gesture/touch_gestures.h"
#include "engine/ui/ui_collider.h"
#include "ui/script_values.h"

namespace tessera {
namespace {

using engine::GestureType;
using engine::Vector2;

struct State {
  lua::ScriptFunction luaCallback;
  // Zero means not subscribed; Init and Release both test for it.
  uint64_t subscription = 0;
  // Set by the first TouchDown and cleared by the next TouchUp, whichever finger lifts.
  bool isTouch = false;
  Vector2 touchPos1, touchPos2;
};
State& S() { return engine::PerEngine<State>(); }

// Both positions are reset first, so three or more fingers leave both at zero. For two fingers the
// real touches 0 and 1 are read.
void UpdatePositions(const engine::GestureEvent& e, int fingers) {
  State& s = S();
  s.touchPos1 = s.touchPos2 = {};
  if (fingers == 1) {
    s.touchPos1 = e.position;
  } else if (fingers == 2) {
    const auto& input = engine::Engine::Current().input();
    if (!e.simulated && input.touchCount() >= 2) {
      s.touchPos1 = input.GetTouch(0).position;
      s.touchPos2 = input.GetTouch(1).position;
    } else {
      // A simulated gesture, or one with fewer than two real touches left, has just the event's
      // own position, so touchPos2 stays zero.
      s.touchPos1 = e.position;
    }
  }
}

template <class... Args>
void Send(TouchGestureType type, const Args&... args) {
  // With no callback set the gesture is dropped, not queued.
  const auto& fn = S().luaCallback;
  if (fn) fn.Call(static_cast<int32_t>(type), args...);
}

// Depth-first, parent before children, which gives SelectMultiple its scene order.
void Collect(engine::SceneObject& object, const engine::Ray& ray, int mask,
             std::vector<TouchGestureHandler::Hit>& out) {
  // An inactive object ends the walk for its whole subtree, whereas an object off the mask is
  // merely skipped itself and its children are still tested.
  if (object.IsDestroyed() || !object.activeSelf()) return;
  if (engine::LayerMask::Contains(mask, engine::GetLayer(object))) {
    for (auto* collider : object.GetComponents<engine::UICollider>()) {
      engine::Vector3 point;
      if (collider->enabled() && collider->Raycast(ray.origin, ray.direction, point)) {
        out.push_back({&object, point});
        // One hit per object: the first enabled collider the ray meets counts, even if a later one
        // is nearer.
        break;
      }
    }
  }
  for (const auto& child : object.children()) Collect(*child, ray, mask, out);
}

}  // namespace

void TouchGestureHandler::Init() {
  State& s = S();
  // A repeated Init must not subscribe twice, or every gesture would reach the script twice.
  if (s.subscription) return;
  s.subscription = engine::TouchGestures::Instance().Subscribe(&TouchGestureHandler::OnGesture);
}

void TouchGestureHandler::Release() {
  State& s = S();
  if (s.subscription) {
    // TryInstance may give null, and then there is nothing left to unsubscribe from.
    if (auto* g = engine::TouchGestures::TryInstance()) g->Unsubscribe(s.subscription);
  }
  s.subscription = 0;
  s.luaCallback.Dispose();
}

void TouchGestureHandler::SetCallback(lua::ScriptFunction callback) { S().luaCallback = std::move(callback); }

int TouchGestureHandler::GetTouchCount() {
  auto* g = engine::TouchGestures::TryInstance();
  return g ? g->touchCount() : 0;
}

void TouchGestureHandler::AddCamera(engine::Camera* camera, bool guiCam) {
  engine::TouchGestures::Instance().AddCamera(camera, guiCam);
}

void TouchGestureHandler::DelCamera(engine::Camera* camera) {
  if (auto* g = engine::TouchGestures::TryInstance()) g->DelCamera(camera);
}

bool TouchGestureHandler::isTouch() { return S().isTouch; }
Vector2 TouchGestureHandler::touchPos1() { return S().touchPos1; }
Vector2 TouchGestureHandler::touchPos2() { return S().touchPos2; }

void TouchGestureHandler::OnGesture(const engine::GestureEvent& e) {
  State& s = S();
  switch (e.type) {
    case GestureType::TouchDown:
      // A later finger is ignored here, before the positions are touched, so touchPos1 keeps the
      // first finger's landing point.
      if (s.isTouch) return;
      s.isTouch = true;
      UpdatePositions(e, e.fingers);
      Send(TouchGestureType::TouchDown, Vector2Arg(s.touchPos1));
      return;
    case GestureType::TouchUp: {
      // With e.fingers 0 the count becomes 1 and the event's position is used; with 1 it becomes 2
      // and both touches are read.
      UpdatePositions(e, e.fingers + 1);  // the lifting finger counts
      const Vector2 at = s.touchPos1;
      Send(TouchGestureType::TouchUp, Vector2Arg(at));
      // Cleared after the call, so a script that reads isTouch or the positions from its callback
      // still sees the touch that is ending.
      S().touchPos1 = S().touchPos2 = {};
      S().isTouch = false;
      return;
    }
    case GestureType::LongTapStart: {
      // The stored position is sent, not the event's, so movement since the touch landed does not
      // show.
      const Vector2 at = s.touchPos1;
      Send(TouchGestureType::LongTapStart, Vector2Arg(at));
      return;
    }
    case GestureType::Swipe: Send(TouchGestureType::Swipe, Vector2Arg(e.swipe)); return;
    case GestureType::SwipeStart2Finger: Send(TouchGestureType::SwipeStart2Finger, Vector2Arg(e.swipe)); return;
    case GestureType::Swipe2Finger: Send(TouchGestureType::Swipe2Finger, Vector2Arg(e.swipe)); return;
    case GestureType::SwipeEnd2Finger: Send(TouchGestureType::SwipeEnd2Finger, Vector2Arg(e.swipe)); return;
    case GestureType::Pinch: Send(TouchGestureType::Pinch, e.fingers, e.pinchDelta); return;
    case GestureType::TouchStart: Send(TouchGestureType::TouchStart); return;
    case GestureType::Cancel: Send(TouchGestureType::Cancel); return;
    case GestureType::SwipeStart: Send(TouchGestureType::SwipeStart); return;
    case GestureType::SwipeEnd: Send(TouchGestureType::SwipeEnd); return;
  }
}

std::vector<TouchGestureHandler::Hit> TouchGestureHandler::SelectMultiple(const engine::Camera& camera, float x,
                                                                         float y, int layerMask) {
  std::vector<Hit> hits;
  const engine::Ray ray = camera.ScreenPointToRay({x, y, 0});
  for (const auto& root : engine::Engine::Current().roots()) Collect(*root, ray, layerMask, hits);
  return hits;
}

// Leaves `hit` untouched and returns false when nothing is hit.
bool TouchGestureHandler::Select(const engine::Camera& camera, float x, float y, int layerMask, Hit& hit) {
  const engine::Ray ray = camera.ScreenPointToRay({x, y, 0});
  bool found = false;
  float best = 0;
  for (const Hit& h : SelectMultiple(camera, x, y, layerMask)) {
    const engine::Vector3 d = h.point - ray.origin;
    // Depth is the dot product with the ray's direction. For a ray from the origin along (0, 0,
    // 1), points at z 5 and z 3 give 5 and 3, and the second wins.
    const float distance = d.x * ray.direction.x + d.y * ray.direction.y + d.z * ray.direction.z;
    // The strict comparison keeps the earlier object in scene order when two are equally near.
    if (!found || distance < best) {
      found = true;
      best = distance;
      hit = h;
    }
  }
  return found;
}

}  // namespace tessera
