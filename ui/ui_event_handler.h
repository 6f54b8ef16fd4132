#pragma once
// UIEventHandler: the one way interface events reach the scripts. Put on an
// interface object, given an event id and the event types wanted, it
// forwards each such event to the scripts' global event function as
// (eventID, type, extra values...): see EventType for the ids and the
// values each type carries.
//
// Pointer notifications (click, press, hover, ...) come from the UI camera
// and are forwarded only while the object's collider is enabled; drag
// start, drag and drag end are forwarded whatever the collider does, so a
// drag reaches its end. Control events (submit, change, focus, scroll-view
// movement, centring, clip movement, validation, list items) are callbacks
// the handler places on the controls of its own object when the type is
// added. Callbacks it left on a control do nothing once the handler is gone.
// Main thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/math/vector.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/ui_event_receiver.h"

namespace tessera::engine {
class UICenterOnChild;
class UIInput;
class UIPanel;
class UIPopupList;
class UIProgressBar;
class UIScrollView;
class UIWrapContent;
}  // namespace tessera::engine

namespace tessera {

// Event type ids as scripts pass and receive them. Extra values after
// (eventID, type): Press the pressed flag; Drag the delta (x, y, 0);
// UICenterOnChildOnCenter the centred object; UIPanelOnClipMove true;
// UIInputOnValidate the typed character (the function's one-character
// answer replaces it, anything else rejects it); UIWrapContentOnInitializeItem
// the item, its index among the items and its data index. Others: none.
enum class EventType : int32_t {
  Submit = 1, Click = 2, DoubleClick = 3, Hover = 4, Press = 5, Select = 6, Scroll = 7, Change = 8,
  FocusChange = 9, DragStart = 11, Drag = 12, DragOut = 13, DragOver = 14, DragEnd = 15,
  ScrollDragStarted = 21, ScrollDragFinished = 22, ScrollMomentumMove = 23, ScrollStoppedMoving = 24,
  UICenterOnChildOnCenter = 31, UIPanelOnClipMove = 41, UIInputOnValidate = 51,
  UIWrapContentOnInitializeItem = 52,
};

class UIEventHandler : public engine::Component, public engine::IUIEventReceiver {
 public:
  // One candidate of GetUnderHandler.
  struct DepthEntry {
    int depth = 0;
    UIEventHandler* handler = nullptr;
    engine::Vector3 point;
    engine::SceneObject* go = nullptr;
  };

  int32_t eventID = 0;

  // The object's handler, added when it has none.
  static UIEventHandler* Get(engine::SceneObject* object);

  void SetEventID(int32_t id) { eventID = id; }
  // Unknown types, and types whose control the object lacks, change nothing.
  void AddEventType(int32_t type);
  void DelEventType(int32_t type);
  // The topmost other handler under the last pointer position, while the
  // last pointer event hit this object (for instance during its own drag);
  // null otherwise.
  UIEventHandler* GetUnderHandler() const;
  // Delivers (eventID, type) at once.
  void Call(int32_t type) const;

  // The controls found on this object (looked up once, then kept).
  engine::UIPanel* panel();
  engine::UIInput* input();
  engine::UIScrollView* scrollView();
  engine::UIPopupList* popupList();
  engine::UIProgressBar* progressBar();
  engine::UICenterOnChild* centerOnChild();
  engine::UIWrapContent* wrapContent();

  // Notification slots (one forwarder each, empty when not wanted).
  std::function<void()> onSubmit, onClick, onDoubleClick;
  std::function<void(bool)> onHover, onPress, onSelect;
  std::function<void(float)> onScroll;
  std::function<void()> onDragStart;
  std::function<void(engine::Vector2)> onDrag;
  std::function<void()> onDragOver, onDragOut, onDragEnd;
  std::function<void(engine::SceneObject*)> onDrop;
  std::function<void(engine::KeyCode)> onKey;
  std::function<void(bool)> onTooltip;

  // IUIEventReceiver
  void OnClick() override;
  void OnDoubleClick() override;
  void OnHover(bool isOver) override;
  void OnPress(bool isPressed) override;
  void OnSelect(bool selected) override;
  void OnScroll(float delta) override;
  void OnDragStart() override;
  void OnDrag(engine::Vector2 delta) override;
  void OnDragOver(engine::SceneObject* dragged) override;
  void OnDragOut(engine::SceneObject* dragged) override;
  void OnDragEnd() override;
  void OnDrop(engine::SceneObject* dragged) override;
  void OnKey(engine::KeyCode key) override;
  void OnTooltip(bool show) override;
  // The text input's submit (forwarded like the pointer notifications).
  void OnSubmit();

  void OnDestroy() override;

 private:
  template <class T>
  struct Cached {
    engine::Ref<T> ref;
    bool looked = false;
  };
  template <class T>
  T* Find(Cached<T>& cache);
  bool ColliderEnabled() const;
  // A forwarder of (eventID, type) that does nothing once this handler is gone.
  std::function<void()> Forwarder(int32_t type);

  Cached<engine::UIPanel> panel_;
  Cached<engine::UIInput> input_;
  Cached<engine::UIScrollView> scrollView_;
  Cached<engine::UIPopupList> popupList_;
  Cached<engine::UIProgressBar> progressBar_;
  Cached<engine::UICenterOnChild> centerOnChild_;
  Cached<engine::UIWrapContent> wrapContent_;
};

}  // namespace tessera
