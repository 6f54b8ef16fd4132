/*
 * Turns mouse, touch and key input into notifications on interface objects, and answers hit tests.
 * Each UI camera's Update matches its render camera, but only the one eventHandler() returns goes
 * on to read input: touches, then the mouse, then keys. For each pointer, Pick finds the object
 * under it and ProcessPointer compares that with the pointer's stored press and drag state to
 * choose the events. Hit tests gather colliders per camera, filter them and sort by depth. The
 * event state is shared per engine, so it carries over when another camera takes over.
 */
#include "engine/ui/ui_camera.h"

#include <algorithm>
#include <map>

#include "engine/engine.h"
#include "engine/render/camera.h"
#include "engine/render/layer.h"
#include "engine/core/per_engine.h"
#include "engine/render/screen.h"
#include "engine/ui/ui_collider.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/ui_widget.h"

namespace tessera::engine {
namespace {

struct EventState {
  std::vector<UICamera*> cameras;
  uint64_t nextOrder = 0;
  UICamera::MouseOrTouch mouse;
  bool mouseSeen = false;
  // A map keeps references to its entries valid while others are added or erased, which
  // ProcessTouches needs as it holds one during notifications.
  std::map<int, UICamera::MouseOrTouch> touches;
  // Points at the mouse or a touch entry while a notification runs, and is null otherwise.
  const UICamera::MouseOrTouch* current = nullptr;
  Ref<SceneObject> hovered;
  Ref<SceneObject> selected;
  Ref<UICamera> currentCamera;
  Vector2 lastPosition;
  Ref<SceneObject> lastHitObject;
  UIHit lastHit;
  KeyCode currentKey = KeyCode::None;
  // The last click, for double clicks.
  Ref<SceneObject> lastClicked;
  // Far in the past, so the first click cannot count as a double click.
  double lastClickTime = -1e9;
  // Tooltip of the hovered object.
  double hoverSince = 0;
  bool tooltipShown = false;
  // Listeners of every click.
  std::vector<std::pair<uint64_t, std::function<void(SceneObject*)>>> clickListeners;
  uint64_t nextListener = 1;
};
EventState& State() { return PerEngine<EventState>(); }

float CameraDepth(const UICamera* c) {
  const Camera* cam = c->cachedCamera();
  return cam ? cam->depth() : 0.0f;
}

// Runs a notification with `t` as the current pointer.
template <class F>
void NotifyAs(const UICamera::MouseOrTouch& t, SceneObject* target, F&& call) {
  EventState& s = State();
  // Notifications can nest, for example when a receiver triggers another one, so the outer pointer
  // is put back instead of null.
  const UICamera::MouseOrTouch* previous = s.current;
  s.current = &t;
  UICamera::Notify(target, std::forward<F>(call));
  State().current = previous;
}

// Walks depth first, an object before its children, and an inactive object hides its whole
// subtree. This order decides between hits of equal depth, since Raycast sorts stably.
void CollectColliders(SceneObject& object, std::vector<UICollider*>& out) {
  if (!object.activeSelf() || object.IsDestroyed()) return;
  for (const auto& c : object.components()) {
    if (auto* col = dynamic_cast<UICollider*>(c.get()); col && col->enabled() && !col->IsDestroyed()) {
      out.push_back(col);
    }
  }
  for (const auto& child : object.children()) CollectColliders(*child, out);
}

// The result means something only when `found` ends up true; without a widget it is the lowest
// int. `found` is never cleared here, so the caller must start it at false.
int MaxWidgetDepth(const SceneObject& object, bool& found) {
  int best = std::numeric_limits<int>::min();
  if (!object.activeSelf()) return best;
  for (const auto& c : object.components()) {
    if (auto* w = dynamic_cast<UIWidget*>(c.get()); w && w->enabled() && !w->IsDestroyed()) {
      best = std::max(best, w->raycastDepth());
      found = true;
    }
  }
  for (const auto& child : object.children()) best = std::max(best, MaxWidgetDepth(*child, found));
  return best;
}

}  // namespace

void UICamera::Awake() {
  order_ = State().nextOrder++;
  State().cameras.push_back(this);
}

void UICamera::OnDestroy() { std::erase(State().cameras, this); }

std::vector<UICamera*> UICamera::list() {
  std::vector<UICamera*> out;
  for (UICamera* c : State().cameras) {
    if (c->isActiveAndEnabled()) out.push_back(c);
  }
  // Equal depths fall back to the order in which the cameras awoke. Depths 0, 2, 0 give the second
  // camera, then the first, then the third.
  std::stable_sort(out.begin(), out.end(), [](const UICamera* a, const UICamera* b) {
    const float da = CameraDepth(a), db = CameraDepth(b);
    return da != db ? da > db : a->order_ < b->order_;
  });
  return out;
}

// Takes the first usable camera in awakening order, not in the depth order of list(), so render
// depth has no say in who handles input.
UICamera* UICamera::eventHandler() {
  for (UICamera* c : State().cameras) {
    if (c->isActiveAndEnabled()) return c;
  }
  return nullptr;
}

Camera* UICamera::cachedCamera() const { return sceneObject() ? sceneObject()->GetComponent<Camera>() : nullptr; }

SceneObject* UICamera::eventRoot() const {
  const UIRoot* root = UIRoot::Find(sceneObject());
  return root ? root->sceneObject() : sceneObject();
}

namespace {
struct View {
  const Transform* root;
  Vector3 centre;  // the camera's position in the root's space
  float unitsPerPixel;
};
// Without an interface root the camera's own transform serves as the space, at one unit per pixel.
View ViewOf(const UICamera& cam) {
  const UIRoot* root = UIRoot::Find(cam.sceneObject());
  const Transform& rt = root ? root->transform() : cam.transform();
  return {&rt, rt.InverseTransformPoint(cam.transform().position()), root ? root->pixelSizeAdjustment() : 1.0f};
}
}  // namespace

// The screen's middle maps to the camera's position. On a screen 1280 wide with 0.5 units per
// pixel, x = 960 lies (960 - 640) * 0.5 = 160 units right of the centre.
Vector3 UICamera::ScreenToWorldPoint(Vector2 screen) const {
  const View v = ViewOf(*this);
  const Vector3 local{v.centre.x + (screen.x - float(Screen::width()) * 0.5f) * v.unitsPerPixel,
                      v.centre.y + (screen.y - float(Screen::height()) * 0.5f) * v.unitsPerPixel, v.centre.z};
  return v.root->TransformPoint(local);
}

Vector2 UICamera::WorldToScreenPoint(Vector3 world) const {
  const View v = ViewOf(*this);
  const Vector3 local = v.root->InverseTransformPoint(world) - v.centre;
  return {local.x / v.unitsPerPixel + float(Screen::width()) * 0.5f,
          local.y / v.unitsPerPixel + float(Screen::height()) * 0.5f};
}

// Subtracting two transformed points cancels the root's position and keeps its rotation and scale,
// so the result is not normalised.
Vector3 UICamera::viewDirection() const {
  const View v = ViewOf(*this);
  return v.root->TransformPoint(v.centre + Vector3{0, 0, 1}) - v.root->TransformPoint(v.centre);
}

void UICamera::SyncCamera() {
  Camera* cam = cachedCamera();
  if (!cam || !syncCamera) return;
  const UIRoot* root = UIRoot::Find(sceneObject());
  const float scale = root ? root->transform().lossyScale().y : 1.0f;
  cam->set_orthographic(true);
  // The orthographic size is half the view's height in world units: an active height of 720 under
  // a root scale of 0.0025 gives 720 * 0.5 * 0.0025 = 0.9.
  cam->set_orthographicSize(static_cast<float>(root ? root->activeHeight() : Screen::height()) * 0.5f * scale);
  // The near plane lies behind the camera, because the interface sits in the camera's own plane
  // and would be clipped by a positive one.
  cam->set_nearClipPlane(-10 * scale);
  cam->set_farClipPlane(10 * scale);
}

void UICamera::CollectHits(Vector2 screen, std::vector<UIHit>& out) const {
  SceneObject* tree = eventRoot();
  if (!tree || !tree->activeInHierarchy()) return;
  std::vector<UICollider*> colliders;
  CollectColliders(*tree, colliders);
  const Camera* cam = cachedCamera();
  // With a render camera, an object's layer must be in both masks, so what the camera does not
  // draw cannot be hit.
  const int mask = cam ? eventReceiverMask & cam->cullingMask() : eventReceiverMask;
  const Vector3 origin = ScreenToWorldPoint(screen);
  const Vector3 direction = viewDirection();
  for (UICollider* col : colliders) {
    if (!LayerMask::Contains(mask, GetLayer(*col->sceneObject()))) continue;
    UIHit hit;
    if (!col->Raycast(origin, direction, hit.point)) continue;
    hit.object = col->sceneObject();
    hit.depth = CalculateRaycastDepth(hit.object);
    out.push_back(hit);
  }
}

std::vector<UIHit> UICamera::RaycastAll(Vector2 screen) {
  std::vector<UIHit> out;
  for (UICamera* cam : list()) cam->CollectHits(screen, out);
  return out;
}

// The first camera with a surviving hit ends the search, even if a later one has a hit of greater
// depth. `best` is left untouched when nothing is hit.
bool UICamera::Raycast(Vector2 screen, UIHit& best) {
  std::vector<UIHit> hits;
  for (UICamera* cam : list()) {
    hits.clear();
    cam->CollectHits(screen, hits);
    std::erase_if(hits, [](const UIHit& h) {
      // NO_WIDGET is the largest int, so such a hit would win the sort below if it stayed.
      if (h.depth == NO_WIDGET) return true;
      if (const auto* w = h.object->GetComponent<UIWidget>()) {
        if (!w->isVisible() || (w->hitCheck && !w->hitCheck(h.point))) return true;
      } else if (const UIRect* r = UIRect::Find(h.object->parent()); r && r->finalAlpha() < 0.001f) {
        return true;
      }
      const UIPanel* panel = UIPanel::Find(h.object);
      return panel && !panel->IsVisibleInHierarchy(h.point);
    });
    if (hits.empty()) continue;
    std::stable_sort(hits.begin(), hits.end(), [](const UIHit& a, const UIHit& b) { return a.depth > b.depth; });
    best = hits.front();
    return true;
  }
  return false;
}

SceneObject* UICamera::ObjectUnder(Vector2 screen) {
  UIHit hit;
  return Raycast(screen, hit) ? hit.object : nullptr;
}

// Widgets on the object itself settle the depth; the tree below is searched only when it has none,
// as with a bare collider around a group of sprites.
int UICamera::CalculateRaycastDepth(const SceneObject* object) {
  if (!object) return NO_WIDGET;
  bool found = false;
  int own = std::numeric_limits<int>::min();
  for (const auto& c : object->components()) {
    if (auto* w = dynamic_cast<UIWidget*>(c.get()); w && !w->IsDestroyed()) {
      own = std::max(own, w->raycastDepth());
      found = true;
    }
  }
  if (found) return own;
  const int under = MaxWidgetDepth(*object, found);
  return found ? under : NO_WIDGET;
}

uint64_t UICamera::AddClickListener(std::function<void(SceneObject*)> listener) {
  EventState& s = State();
  s.clickListeners.emplace_back(s.nextListener, std::move(listener));
  // Ids start at 1 and count up, so 0 is never handed out and can stand for no listener.
  return s.nextListener++;
}

void UICamera::RemoveClickListener(uint64_t id) {
  std::erase_if(State().clickListeners, [id](const auto& l) { return l.first == id; });
}

SceneObject* UICamera::hoveredObject() { return State().hovered.get(); }
SceneObject* UICamera::selectedObject() { return State().selected.get(); }
const UICamera::MouseOrTouch* UICamera::currentTouch() { return State().current; }
// Outside a notification this is -100, as -1 already means the mouse.
int UICamera::currentTouchID() { return State().current ? State().current->touchId : -100; }
UICamera* UICamera::currentCamera() { return State().currentCamera.get(); }
Vector2 UICamera::lastEventPosition() { return State().lastPosition; }
UIHit UICamera::lastHit() {
  UIHit hit = State().lastHit;
  // The stored hit holds a plain pointer that may outlive its object, so the object is taken from
  // the Ref kept beside it.
  hit.object = State().lastHitObject.get();
  return hit;
}
KeyCode UICamera::currentKey() { return State().currentKey; }

bool UICamera::isDragging() {
  const EventState& s = State();
  if (s.mouse.dragStarted) return true;
  for (const auto& [id, t] : s.touches) {
    if (t.dragStarted) return true;
  }
  return false;
}

void UICamera::set_selectedObject(SceneObject* object) {
  EventState& s = State();
  SceneObject* old = s.selected.get();
  if (old == object) return;
  // Stored before either call, so both receivers already see the new selection.
  s.selected = object;
  Notify(old, [](IUIEventReceiver& r) { r.OnSelect(false); });
  // The OnSelect(false) receiver may have selected something else; the object is then no longer
  // selected and must not be told that it is.
  if (State().selected.get() == object) Notify(object, [](IUIEventReceiver& r) { r.OnSelect(true); });
}

bool UICamera::IsOverUI(Vector2 screen) {
  UIHit hit;
  return Raycast(screen, hit);
}

SceneObject* UICamera::Pick(MouseOrTouch& t) {
  EventState& s = State();
  UIHit hit;
  const bool found = Raycast(t.pos, hit);
  // This is the camera processing input, whichever camera's tree the hit came from.
  s.currentCamera = this;
  s.lastPosition = t.pos;
  s.lastHit = found ? hit : UIHit{};
  s.lastHitObject = found ? hit.object : nullptr;
  t.current = found ? hit.object : nullptr;
  return t.current.get();
}

void UICamera::Update() {
  // Comes before the handler check so that cameras which do not handle input are matched too.
  SyncCamera();
  if (eventHandler() != this) return;
  Engine& engine = Engine::Current();
  const Input& input = engine.input();
  const double now = engine.time().unscaledTime();
  if (useTouch) ProcessTouches(input, now);
  // A device that reports a finger as the mouse too (the desktop window's
  // left button) has one pointer: while fingers are down they are it.
  const bool fingersDown = useTouch && !input.touches().empty();
  if (useMouse && !fingersDown) ProcessMouse(input, now);
  if (useKeyboard) ProcessKeys(input);
}

void UICamera::ProcessMouse(const Input& input, double now) {
  EventState& s = State();
  MouseOrTouch& m = s.mouse;
  const Vector2 pos = input.mousePosition();
  // The first reading becomes the old position as well, so the first delta is zero instead of a
  // jump from the origin.
  if (!s.mouseSeen) m.pos = pos, s.mouseSeen = true;
  m.lastPos = m.pos;
  m.delta = pos - m.pos;
  m.pos = pos;
  SceneObject* under = Pick(m);

  // Counts the frame of the release as held, so hover stays frozen through the whole press and
  // moves on in a later frame.
  const bool held = input.GetMouseButton(0) || input.GetMouseButtonUp(0);
  if (!held && !m.pressed && s.hovered.get() != under) {
    SceneObject* old = s.hovered.get();
    if (s.tooltipShown) NotifyAs(m, old, [](IUIEventReceiver& r) { r.OnTooltip(false); });
    s.tooltipShown = false;
    // Set before the OnHover calls, so hoveredObject() gives the new object in both of them.
    s.hovered = under;
    s.hoverSince = now;
    NotifyAs(m, old, [](IUIEventReceiver& r) { r.OnHover(false); });
    NotifyAs(m, under, [](IUIEventReceiver& r) { r.OnHover(true); });
  } else if (!held && !s.tooltipShown && s.hovered.get() && now - s.hoverSince >= tooltipDelay) {
    s.tooltipShown = true;
    NotifyAs(m, s.hovered.get(), [](IUIEventReceiver& r) { r.OnTooltip(true); });
  }
  if (held && s.tooltipShown) {
    s.tooltipShown = false;
    NotifyAs(m, s.hovered.get(), [](IUIEventReceiver& r) { r.OnTooltip(false); });
  }

  ProcessPointer(m, input.GetMouseButtonDown(0), input.GetMouseButtonUp(0), true, now);
  if (const float scroll = input.mouseScrollDelta(); scroll != 0) {
    // During a press the hovered object may differ from the one under the pointer; scrolling stays
    // with the hovered one.
    SceneObject* target = s.hovered.get() ? s.hovered.get() : under;
    NotifyAs(m, target, [scroll](IUIEventReceiver& r) { r.OnScroll(scroll); });
  }
}

void UICamera::ProcessTouches(const Input& input, double now) {
  EventState& s = State();
  for (const Touch& touch : input.touches()) {
    MouseOrTouch& t = s.touches[touch.fingerId];
    t.touchId = touch.fingerId;
    const bool began = touch.phase == TouchPhase::Began;
    const bool ended = touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled;
    // A new finger has no earlier position, so its first step has zero delta.
    t.lastPos = began ? touch.position : t.pos;
    t.delta = began ? Vector2{} : touch.position - t.pos;
    t.pos = touch.position;
    Pick(t);
    ProcessPointer(t, began, ended, false, now);
    // Erased only after ProcessPointer has sent the release events, which still use the entry.
    if (ended) State().touches.erase(touch.fingerId);
  }
}

void UICamera::ProcessKeys(const Input& input) {
  EventState& s = State();
  for (KeyCode key : input.keysDown()) {
    if (key >= KeyCode::Mouse0 && key <= KeyCode::Mouse2) continue;
    s.currentKey = key;
    // Looked up again for each key, since the receiver of one key may change the selection before
    // the next.
    SceneObject* target = s.selected.get() ? s.selected.get() : s.hovered.get();
    Notify(target, [key](IUIEventReceiver& r) { r.OnKey(key); });
  }
  State().currentKey = KeyCode::None;
}

// A press and a release in the same call are both handled, so a tap within one frame still clicks.
// Movement in the frame of the press is not counted, and a press on empty space starts no drag or
// click.
void UICamera::ProcessPointer(MouseOrTouch& t, bool pressed, bool released, bool isMouse, double now) {
  const float dragThreshold = isMouse ? mouseDragThreshold : touchDragThreshold;
  const float clickThreshold = isMouse ? mouseClickThreshold : touchClickThreshold;
  // Work on a copy for the notifications: receivers may end the touch.
  if (pressed) {
    t.pressed = t.current.get();
    t.dragged = t.current.get();
    t.last = t.current.get();
    t.dragStarted = false;
    t.clickable = true;
    t.totalDelta = {};
    NotifyAs(t, t.pressed.get(), [](IUIEventReceiver& r) { r.OnPress(true); });
    SceneObject* target = t.pressed.get();
    if (State().selected.get() != target) {
      const MouseOrTouch* previous = State().current;
      // Makes this pointer the current one, so OnSelect receivers can ask currentTouch() about it.
      State().current = &t;
      set_selectedObject(target);
      State().current = previous;
    }
  } else if (t.pressed && (t.delta.x != 0 || t.delta.y != 0)) {
    // Sums signed steps, giving the distance from the press and not the path length: 5 right and 5
    // left add up to 0.
    t.totalDelta = t.totalDelta + t.delta;
    const float moved = t.totalDelta.Magnitude();
    // Once lost, clickable stays false until the next press. With the default mouse thresholds a
    // move of 6 pixels exceeds 4 and starts a drag, but not 10, so the release still clicks.
    if (moved > clickThreshold) t.clickable = false;
    if (!t.dragStarted && moved > dragThreshold) {
      t.dragStarted = true;
      NotifyAs(t, t.dragged.get(), [](IUIEventReceiver& r) { r.OnDragStart(); });
    }
    if (t.dragStarted) {
      SceneObject* dragged = t.dragged.get();
      // Out and over are sent only when the object under the pointer changes; OnDrag goes to the
      // dragged object at every moving step.
      if (t.last.get() != t.current.get()) {
        NotifyAs(t, t.last.get(), [dragged](IUIEventReceiver& r) { r.OnDragOut(dragged); });
        NotifyAs(t, t.current.get(), [dragged](IUIEventReceiver& r) { r.OnDragOver(dragged); });
        t.last = t.current.get();
      }
      const Vector2 delta = t.delta;
      NotifyAs(t, dragged, [delta](IUIEventReceiver& r) { r.OnDrag(delta); });
    }
  }

  if (!released) return;
  SceneObject* pressedObject = t.pressed.get();
  if (pressedObject) {
    // The release order is OnPress(false), OnDrop, OnDragEnd, OnClick, the click listeners, then
    // OnDoubleClick.
    NotifyAs(t, pressedObject, [](IUIEventReceiver& r) { r.OnPress(false); });
    if (t.dragStarted) {
      SceneObject* dragged = t.dragged.get();
      if (SceneObject* under = t.current.get(); under && under != dragged) {
        NotifyAs(t, under, [dragged](IUIEventReceiver& r) { r.OnDrop(dragged); });
      }
      NotifyAs(t, dragged, [](IUIEventReceiver& r) { r.OnDragEnd(); });
    }
    if (t.clickable && t.current.get() == pressedObject) {
      EventState& s = State();
      const bool twice = s.lastClicked.get() == pressedObject && now - s.lastClickTime < doubleClickInterval;
      s.lastClicked = pressedObject;
      // A double click resets the time so that a third quick click starts afresh. With an interval
      // of 0.25, clicks at 10.0, 10.2 and 10.3 give one double click, at 10.2.
      s.lastClickTime = twice ? -1e9 : now;
      NotifyAs(t, pressedObject, [](IUIEventReceiver& r) { r.OnClick(); });
      // OnClick may have destroyed the object, and the listeners take a plain pointer.
      if (IsAlive(pressedObject)) {
        const auto listeners = s.clickListeners;  // a listener may remove itself
        for (const auto& [id, listener] : listeners) listener(pressedObject);
      }
      if (twice) NotifyAs(t, pressedObject, [](IUIEventReceiver& r) { r.OnDoubleClick(); });
    }
  }
  // The mouse entry lives on between presses, so a leftover press would turn later plain movement
  // into a drag.
  t.pressed = nullptr;
  t.dragged = nullptr;
  t.last = nullptr;
  t.dragStarted = false;
}

// An unknown name returns false and changes nothing.
bool UICamera::SetTemplateProperty(std::string_view name, const TemplateValue& v) {
  if (name == "eventReceiverMask") eventReceiverMask = v.AsInt(eventReceiverMask);
  else if (name == "useMouse") useMouse = v.AsBool(useMouse);
  else if (name == "useTouch") useTouch = v.AsBool(useTouch);
  else if (name == "useKeyboard") useKeyboard = v.AsBool(useKeyboard);
  else if (name == "mouseDragThreshold") mouseDragThreshold = v.AsFloat(mouseDragThreshold);
  else if (name == "mouseClickThreshold") mouseClickThreshold = v.AsFloat(mouseClickThreshold);
  else if (name == "touchDragThreshold") touchDragThreshold = v.AsFloat(touchDragThreshold);
  else if (name == "touchClickThreshold") touchClickThreshold = v.AsFloat(touchClickThreshold);
  else if (name == "doubleClickInterval") doubleClickInterval = v.AsFloat(doubleClickInterval);
  else if (name == "tooltipDelay") tooltipDelay = v.AsFloat(tooltipDelay);
  else if (name == "syncCamera") syncCamera = v.AsBool(syncCamera);
  else return false;
  return true;
}

}  // namespace tessera::engine
