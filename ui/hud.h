#pragma once
// Hud: the root of one character's heads-up tree (name, title, bars). Once
// per frame (CallUpdateAll, from the Lua host's late step) it projects its
// target from the world camera into the interface camera's space, moves its
// own object there (local z 0) and shows it; it hides it when the target is
// off screen — behind the camera, outside its viewport rectangle, on a layer
// the camera does not draw, or the camera disabled. With a visibility
// watcher that is watching, the watcher's verdict decides instead.
//
// Every Hud is registered under its component's instance id (as a 32-bit
// number) from creation to destruction, so scripts can drive many of them
// with one batched call (hud_lua.cpp). Positioning does nothing while a
// needed reference is missing. Main thread only.

#include <cstdint>

#include "engine/render/camera.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "ui/hud_directory.h"

namespace tessera {

// Operation codes of the batched call.
enum class BactchCallFuncType : int32_t {
  target = 1, gameCamera = 2, uiCamera = 3, isAutoUpdate = 4, walkerEventHandler = 5, ResetHud = 6,
};

class Hud : public engine::Component {
  // A weak reference that a batched call may set to the object it already
  // holds many times a frame: setting the same live object again is a
  // pointer and id comparison (ids are never reused).
  template <class T>
  class Held {
   public:
    T* get() const { return ref_.get(); }
    // Batches set the same cameras on thousands of Huds per frame: the
    // unchanged case stays inline, the replacement does not.
    void set(T* object) {
      if (object == raw_ && (!object || object->InstanceId() == id_)) return;
      Replace(object);
    }

   private:
    [[gnu::noinline]] void Replace(T* object) {
      ref_ = object;
      raw_ = object;
      id_ = object ? object->InstanceId() : 0;
    }

    engine::Ref<T> ref_;
    T* raw_ = nullptr;
    int64_t id_ = 0;
  };

 public:
  engine::Transform* target() const { return target_.get(); }
  void set_target(engine::Transform* t) { target_.set(t); }
  engine::Camera* gameCamera() const { return gameCamera_.get(); }
  void set_gameCamera(engine::Camera* c) { gameCamera_.set(c); }
  engine::Camera* uiCamera() const { return uiCamera_.get(); }
  void set_uiCamera(engine::Camera* c) { uiCamera_.set(c); }
  bool isAutoUpdate() const { return isAutoUpdate_; }
  void set_isAutoUpdate(bool on) { isAutoUpdate_ = on; }
  // A component implementing engine::IVisibilityWatcher (others are ignored).
  engine::Component* walkerEventHandler() const { return watcher_.get(); }
  void set_walkerEventHandler(engine::Component* watcher) { watcher_.set(watcher); }
  bool isVisible() const { return isVisible_; }

  // The registered Hud of a component instance id, or null.
  static Hud* Find(int32_t id);
  // The registry, for callers that look many ids up (FindIn).
  static const HudDirectory& directory();
  static Hud* FindIn(const HudDirectory& d, int32_t id) {
    Hud* hud = d.Find(id);
    return hud && !hud->IsDestroyed() ? hud : nullptr;
  }
  // The id scripts use for this Hud in batched calls.
  int32_t hudId() const { return static_cast<int32_t>(InstanceId()); }
  static size_t count();
  // CheckShow on every registered Hud.
  static void CallUpdateAll();

  void CheckShow();
  // Stops following: not updating, no watcher, target and game camera
  // cleared, hidden. The interface camera stays.
  void ResetHud();

  // The start-up step (caches the own transform, positions) and the
  // destroy step (leaves the registry, resets); scripts may run them too.
  void Start() override;
  void Awake() override;
  void OnDestroy() override;

 private:
  void Place(const engine::Camera& ui, engine::Vector3 viewport);
  void Show(bool visible);

  Held<engine::Transform> target_;
  Held<engine::Camera> gameCamera_;
  Held<engine::Camera> uiCamera_;
  Held<engine::Component> watcher_;
  engine::Transform* own_ = nullptr;
  bool isAutoUpdate_ = false;
  bool isVisible_ = false;
  bool registered_ = false;
};

}  // namespace tessera
