/*
 * Turns interface events into script calls that carry this handler's eventID and an event type
 * number. AddEventType fills either one of the handler's own slots, which the On... methods run
 * when the object is notified, or a callback on a control that Find looked up on the same object;
 * DelEventType empties the same places. Callbacks left on controls hold a Ref to the handler and
 * test it at each event, because a control can outlive the handler. GetUnderHandler stands apart
 * from this flow and answers which other handler lies beneath the pointer.
 */
#include "ui/ui_event_handler.h"

#include <algorithm>
#include <string>

#include "assets/global_event_hanlder.h"
#include "engine/ui/text/utf8.h"
#include "engine/ui/ui_camera.h"
#include "engine/ui/ui_center_on_child.h"
#include "engine/ui/ui_collider.h"
#include "engine/ui/ui_input.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_popup_list.h"
#include "engine/ui/ui_progress_bar.h"
#include "engine/ui/ui_rect.h"
#include "engine/ui/ui_scroll_view.h"
#include "engine/ui/ui_widget.h"
#include "engine/ui/ui_wrap_content.h"
#include "ui/global_event_query.h"
#include "ui/script_values.h"

namespace tessera {

using engine::Ref;
using engine::SceneObject;

// Repeated calls for one object give the same handler, since one is added only when the lookup
// finds none. An object that is no longer alive gives null.
UIEventHandler* UIEventHandler::Get(SceneObject* object) {
  if (!engine::IsAlive(object)) return nullptr;
  if (auto* handler = object->GetComponent<UIEventHandler>()) return handler;
  return object->AddComponent<UIEventHandler>();
}

template <class T>
T* UIEventHandler::Find(Cached<T>& cache) {
  // A failed lookup is remembered as well, which is why the flag is kept apart from the reference.
  // A control added to the object after the first lookup is therefore not picked up.
  if (!cache.looked) {
    cache.looked = true;
    cache.ref = sceneObject()->GetComponent<T>();
  }
  return cache.ref.get();
}

engine::UIPanel* UIEventHandler::panel() { return Find(panel_); }
engine::UIInput* UIEventHandler::input() { return Find(input_); }
engine::UIScrollView* UIEventHandler::scrollView() { return Find(scrollView_); }
engine::UIPopupList* UIEventHandler::popupList() { return Find(popupList_); }
engine::UIProgressBar* UIEventHandler::progressBar() { return Find(progressBar_); }
engine::UICenterOnChild* UIEventHandler::centerOnChild() { return Find(centerOnChild_); }
engine::UIWrapContent* UIEventHandler::wrapContent() { return Find(wrapContent_); }

std::function<void()> UIEventHandler::Forwarder(int32_t type) {
  return [self = Ref<UIEventHandler>(this), type] {
    // The id is read when the event fires, not when the slot is filled: after SetEventID(7), a
    // Click slot filled earlier delivers (7, 2).
    if (UIEventHandler* h = self.get()) GlobalEventHanlder::Call(h->eventID, type);
  };
}

void UIEventHandler::Call(int32_t type) const { GlobalEventHanlder::Call(eventID, type); }

// The handler's own slots are plainly assigned, so adding such a type twice still gives one call
// per event.
void UIEventHandler::AddEventType(int32_t type) {
  const Ref<UIEventHandler> self(this);
  switch (static_cast<EventType>(type)) {
    case EventType::Click: onClick = Forwarder(type); break;
    case EventType::DoubleClick: onDoubleClick = Forwarder(type); break;
    // The argument is dropped here and for Select and Scroll: scripts receive (eventID, 4) both
    // when the pointer enters and when it leaves.
    case EventType::Hover: onHover = [f = Forwarder(type)](bool) { f(); }; break;
    case EventType::Select: onSelect = [f = Forwarder(type)](bool) { f(); }; break;
    case EventType::Scroll: onScroll = [f = Forwarder(type)](float) { f(); }; break;
    case EventType::Press:
      // Press needs its own lambda because Forwarder passes no extra value, and scripts have to
      // tell press from release.
      onPress = [self](bool pressed) {
        if (UIEventHandler* h = self.get()) GlobalEventHanlder::Call(h->eventID, int32_t(EventType::Press), pressed);
      };
      break;
    case EventType::DragStart: onDragStart = Forwarder(type); break;
    case EventType::Drag:
      onDrag = [self](engine::Vector2 delta) {
        const engine::Vector3 v{delta.x, delta.y, 0};
        if (UIEventHandler* h = self.get()) GlobalEventHanlder::Call(h->eventID, int32_t(EventType::Drag), Vector3Arg(v));
      };
      break;
    case EventType::DragOut: onDragOut = Forwarder(type); break;
    case EventType::DragOver: onDragOver = Forwarder(type); break;
    case EventType::DragEnd: onDragEnd = Forwarder(type); break;
    case EventType::Submit:
      // Submit, Change and FocusChange register under this handler's pointer, the key DelEventType
      // later removes them by. The handler's own onSubmit slot is not touched here.
      if (auto* in = input()) in->onSubmit.Add(this, Forwarder(type));
      break;
    case EventType::Change:
      // An object may carry more than one of these controls. Each one present gets a forwarder,
      // and scripts see the same (eventID, 8) from whichever changed.
      if (auto* in = input()) in->onChange.Add(this, Forwarder(type));
      if (auto* list = popupList()) list->onChange.Add(this, Forwarder(type));
      if (auto* bar = progressBar()) bar->onChange.Add(this, Forwarder(type));
      break;
    case EventType::FocusChange:
      if (auto* in = input()) in->onFocusChange.Add(this, Forwarder(type));
      break;
    case EventType::ScrollDragStarted:
      // The four scroll-view callbacks are single slots, so the assignment replaces whatever the
      // view held before.
      if (auto* view = scrollView()) view->onDragStarted = Forwarder(type);
      break;
    case EventType::ScrollDragFinished:
      if (auto* view = scrollView()) view->onDragFinished = Forwarder(type);
      break;
    case EventType::ScrollMomentumMove:
      if (auto* view = scrollView()) view->onMomentumMove = Forwarder(type);
      break;
    case EventType::ScrollStoppedMoving:
      if (auto* view = scrollView()) view->onStoppedMoving = Forwarder(type);
      break;
    case EventType::UICenterOnChildOnCenter:
      if (auto* center = centerOnChild()) {
        center->onCenter = [self](SceneObject* child) {
          if (UIEventHandler* h = self.get())
            GlobalEventHanlder::Call(h->eventID, int32_t(EventType::UICenterOnChildOnCenter), child);
        };
      }
      break;
    case EventType::UIPanelOnClipMove:
      // A clip callback already on the panel is kept, and then this type adds nothing. The same
      // guard stands on the validator and the list item callback below.
      if (auto* p = panel(); p && !p->onClipMove) {
        p->onClipMove = [self](engine::UIPanel& moved) {
          // Scripts get a flag here, not the panel itself.
          if (UIEventHandler* h = self.get())
            GlobalEventHanlder::Call(h->eventID, int32_t(EventType::UIPanelOnClipMove), engine::IsAlive(&moved));
        };
      }
      break;
    case EventType::UIInputOnValidate:
      if (auto* in = input(); in && !in->onValidate) {
        in->onValidate = [self](std::string_view, size_t, char32_t ch) -> char32_t {
          UIEventHandler* h = self.get();
          // With the handler gone the typed character passes unchanged, so the input stays usable.
          // Returning 0 instead would reject every key.
          if (!h) return ch;
          std::string typed;
          engine::utf8::Append(typed, ch);
          auto answer = GlobalEventQuery::Invoke(h->eventID, int32_t(EventType::UIInputOnValidate), typed);
          // The answer may be absent or hold another type than a string; both give a null text
          // here and reject the character, as an empty string does.
          const std::string* text = answer ? std::get_if<std::string>(&*answer) : nullptr;
          if (!text || text->empty()) return 0;
          char32_t replacement = 0;
          // Exactly one character (one code point) is accepted.
          if (engine::utf8::Decode(*text, 0, replacement) != text->size()) return 0;
          return replacement;
        };
      }
      break;
    case EventType::UIWrapContentOnInitializeItem:
      if (auto* wrap = wrapContent(); wrap && !wrap->onInitializeItem) {
        wrap->onInitializeItem = [self](SceneObject* item, int wrapIndex, int realIndex) {
          if (UIEventHandler* h = self.get())
            GlobalEventHanlder::Call(h->eventID, int32_t(EventType::UIWrapContentOnInitializeItem), item, wrapIndex,
                                     realIndex);
        };
      }
      break;
    default:
      break;
  }
}

void UIEventHandler::DelEventType(int32_t type) {
  switch (static_cast<EventType>(type)) {
    case EventType::Click: onClick = nullptr; break;
    case EventType::DoubleClick: onDoubleClick = nullptr; break;
    case EventType::Hover: onHover = nullptr; break;
    case EventType::Press: onPress = nullptr; break;
    case EventType::Select: onSelect = nullptr; break;
    case EventType::Scroll: onScroll = nullptr; break;
    case EventType::DragStart: onDragStart = nullptr; break;
    case EventType::Drag: onDrag = nullptr; break;
    case EventType::DragOut: onDragOut = nullptr; break;
    case EventType::DragOver: onDragOver = nullptr; break;
    case EventType::DragEnd: onDragEnd = nullptr; break;
    // Removal works on the controls cached by an earlier lookup only.
    case EventType::Submit:
      // If no lookup has run, AddEventType cannot have registered anything, so there is no need to
      // search the object just to remove a listener.
      if (auto* in = input_.ref.get()) in->onSubmit.Remove(this);
      break;
    case EventType::Change:
      if (auto* in = input_.ref.get()) in->onChange.Remove(this);
      if (auto* list = popupList_.ref.get()) list->onChange.Remove(this);
      if (auto* bar = progressBar_.ref.get()) bar->onChange.Remove(this);
      break;
    case EventType::FocusChange:
      if (auto* in = input_.ref.get()) in->onFocusChange.Remove(this);
      break;
    case EventType::ScrollDragStarted:
      if (auto* view = scrollView_.ref.get()) view->onDragStarted = nullptr;
      break;
    case EventType::ScrollDragFinished:
      if (auto* view = scrollView_.ref.get()) view->onDragFinished = nullptr;
      break;
    case EventType::ScrollMomentumMove:
      if (auto* view = scrollView_.ref.get()) view->onMomentumMove = nullptr;
      break;
    case EventType::ScrollStoppedMoving:
      if (auto* view = scrollView_.ref.get()) view->onStoppedMoving = nullptr;
      break;
    case EventType::UICenterOnChildOnCenter:
      // From here on the accessors are used, so removing a type may itself run the first lookup.
      // The callback is cleared without checking who placed it.
      if (auto* center = centerOnChild()) center->onCenter = nullptr;
      break;
    case EventType::UIPanelOnClipMove:
      if (auto* p = panel()) p->onClipMove = nullptr;
      break;
    case EventType::UIInputOnValidate:
      if (auto* in = input()) in->onValidate = nullptr;
      break;
    case EventType::UIWrapContentOnInitializeItem:
      if (auto* wrap = wrapContent()) wrap->onInitializeItem = nullptr;
      break;
    default:
      break;
  }
}

// The collider is fetched anew at each notification, so switching, adding or removing it takes
// effect at once. An object without a collider counts as disabled.
bool UIEventHandler::ColliderEnabled() const {
  auto* collider = sceneObject()->GetComponent<engine::UICollider>();
  return collider && collider->enabled();
}

// AddEventType leaves this slot empty because Submit goes through the input's own listener list,
// so it runs only when other code has filled it.
void UIEventHandler::OnSubmit() {
  if (ColliderEnabled() && onSubmit) onSubmit();
}
void UIEventHandler::OnClick() {
  if (ColliderEnabled() && onClick) onClick();
}
void UIEventHandler::OnDoubleClick() {
  if (ColliderEnabled() && onDoubleClick) onDoubleClick();
}
void UIEventHandler::OnHover(bool isOver) {
  if (ColliderEnabled() && onHover) onHover(isOver);
}
void UIEventHandler::OnPress(bool isPressed) {
  if (ColliderEnabled() && onPress) onPress(isPressed);
}
void UIEventHandler::OnSelect(bool selected) {
  if (ColliderEnabled() && onSelect) onSelect(selected);
}
void UIEventHandler::OnScroll(float delta) {
  if (ColliderEnabled() && onScroll) onScroll(delta);
}
// The dragged object is not passed on; the slot takes no argument.
void UIEventHandler::OnDragOver(SceneObject*) {
  if (ColliderEnabled() && onDragOver) onDragOver();
}
void UIEventHandler::OnDragOut(SceneObject*) {
  if (ColliderEnabled() && onDragOut) onDragOut();
}
// Drop, key and tooltip have no EventType, so AddEventType does not fill their slots; code must
// assign them directly.
void UIEventHandler::OnDrop(SceneObject* dragged) {
  if (ColliderEnabled() && onDrop) onDrop(dragged);
}
void UIEventHandler::OnKey(engine::KeyCode key) {
  if (ColliderEnabled() && onKey) onKey(key);
}
void UIEventHandler::OnTooltip(bool show) {
  if (ColliderEnabled() && onTooltip) onTooltip(show);
}
// A drag that began here reaches its end whatever the collider does.
void UIEventHandler::OnDragStart() {
  if (onDragStart) onDragStart();
}
void UIEventHandler::OnDrag(engine::Vector2 delta) {
  if (onDrag) onDrag(delta);
}
void UIEventHandler::OnDragEnd() {
  if (onDragEnd) onDragEnd();
}

// Only the handler's own slots are emptied. Callbacks on controls stay where they are and rely on
// their Ref test.
void UIEventHandler::OnDestroy() {
  onSubmit = onClick = onDoubleClick = onDragStart = onDragOver = onDragOut = onDragEnd = nullptr;
  onHover = onPress = onSelect = onTooltip = nullptr;
  onScroll = nullptr;
  onDrag = nullptr;
  onDrop = nullptr;
  onKey = nullptr;
}

UIEventHandler* UIEventHandler::GetUnderHandler() const {
  engine::UICamera* camera = engine::UICamera::currentCamera();
  const engine::UIHit last = engine::UICamera::lastHit();
  // An answer is given only while the last hit is this very object. That keeps a handler the
  // pointer has already left from reporting what lies under some other object.
  if (!camera || !engine::IsAlive(last.object) || last.object != sceneObject()) return nullptr;

  std::vector<DepthEntry> entries;
  for (const engine::UIHit& hit : engine::UICamera::RaycastAll(engine::UICamera::lastEventPosition())) {
    SceneObject* go = hit.object;
    // This object is itself among the things under the pointer and has to be left out, or it could
    // be returned as its own neighbour.
    if (!engine::IsAlive(go) || go == sceneObject()) continue;
    auto* handler = go->GetComponent<UIEventHandler>();
    if (!handler) continue;
    if (auto* widget = go->GetComponent<engine::UIWidget>()) {
      // If the object has a widget, the widget decides: it must be visible and pass its own hit
      // test, when it has one. Without a widget, the rect found for the object is checked for
      // being practically transparent.
      if (!widget->isVisible() || (widget->hitCheck && !widget->hitCheck(hit.point))) continue;
    } else if (engine::UIRect* rect = engine::UIRect::Find(go); rect && rect->finalAlpha() < 0.001f) {
      continue;
    }
    const int depth = engine::UICamera::CalculateRaycastDepth(go);
    // Objects without a usable depth cannot be ordered against the others and are dropped.
    if (depth == engine::UICamera::NO_WIDGET) continue;
    entries.push_back({depth, handler, hit.point, go});
  }
  // Highest depth first. The sort is stable, so for depths 5, 9, 9 the two nines keep the order
  // the raycast gave them.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const DepthEntry& a, const DepthEntry& b) { return a.depth > b.depth; });
  for (const DepthEntry& e : entries) {
    engine::UIPanel* p = engine::UIPanel::Find(e.go);
    // Clipping is tested after sorting, so the panel check runs only until one candidate passes. A
    // candidate clipped away at the hit point gives way to the next one down, and one without a
    // panel is accepted as it is.
    if (!p || p->IsVisibleInHierarchy(e.point)) return e.handler;
  }
  return nullptr;
}

}  // namespace tessera
