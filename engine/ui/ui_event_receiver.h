#pragma once
// IUIEventReceiver: the notifications the UI camera sends to the object
// under the pointer. A component implements the interface next to
// engine::Component; every enabled receiver on the hit object gets the
// call. Default implementations ignore the notification.
//
//   class UIEventHandler : public engine::Component, public engine::IUIEventReceiver {
//     void OnClick() override { ... }
//   };
//
// Order for one pointer: OnPress(true) (and OnSelect to a newly selected
// object), then either OnDragStart, OnDragOver/OnDragOut as the pointer
// crosses objects, OnDrag per movement, OnPress(false), OnDrop on the object
// under the pointer and OnDragEnd — or OnPress(false), OnClick and, for the
// second click within the double-click interval, OnDoubleClick. Drag deltas
// are screen pixels. Calls come on the main thread during the UI camera's
// frame step; a receiver may destroy objects (its own included) meanwhile.

#include "engine/input/input.h"
#include "engine/math/vector.h"

namespace tessera::engine {

class SceneObject;

class IUIEventReceiver {
 public:
  virtual ~IUIEventReceiver() = default;
  virtual void OnHover(bool /*isOver*/) {}
  virtual void OnPress(bool /*isPressed*/) {}
  virtual void OnClick() {}
  virtual void OnDoubleClick() {}
  virtual void OnSelect(bool /*selected*/) {}
  virtual void OnScroll(float /*delta*/) {}
  virtual void OnDragStart() {}
  virtual void OnDrag(Vector2 /*delta*/) {}
  virtual void OnDragOver(SceneObject* /*dragged*/) {}
  virtual void OnDragOut(SceneObject* /*dragged*/) {}
  virtual void OnDragEnd() {}
  virtual void OnDrop(SceneObject* /*dragged*/) {}
  virtual void OnKey(KeyCode /*key*/) {}
  virtual void OnTooltip(bool /*show*/) {}
};

}  // namespace tessera::engine
