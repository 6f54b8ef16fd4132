#pragma once
// Keyboard, mouse and touch state for the current frame. Real devices (the
// windowed player) and tests feed it the same way: Inject* calls queue
// events, which take effect in the input phase of the next frame.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/vector.h"

namespace tessera::engine {

enum class KeyCode : int {
  None = 0,
  Backspace = 8, Tab = 9, Return = 13, Escape = 27, Space = 32,
  Alpha0 = 48, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Delete = 127,
  UpArrow = 273, DownArrow, RightArrow, LeftArrow,
  F1 = 282, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  RightShift = 303, LeftShift, RightControl, LeftControl, RightAlt, LeftAlt,
  Mouse0 = 323, Mouse1, Mouse2,
};

// "A", "Space", "F1", "Alpha1" ... and back; None for unknown names.
std::string_view KeyCodeName(KeyCode key);
KeyCode KeyCodeFromName(std::string_view name);

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vector2 position;       // screen pixels, origin bottom-left
  Vector2 deltaPosition;  // since the previous frame
  TouchPhase phase = TouchPhase::Began;
  int tapCount = 1;
};

class Input {
 public:
  bool GetKey(KeyCode key) const { return held_.contains(key); }
  bool GetKeyDown(KeyCode key) const { return down_.contains(key); }
  bool GetKeyUp(KeyCode key) const { return up_.contains(key); }
  bool anyKey() const { return !held_.empty(); }
  bool anyKeyDown() const { return !down_.empty(); }
  const std::set<KeyCode>& keysHeld() const { return held_; }
  const std::set<KeyCode>& keysDown() const { return down_; }
  const std::set<KeyCode>& keysUp() const { return up_; }

  int touchCount() const { return static_cast<int>(touches_.size()); }
  const Touch& GetTouch(int index) const { return touches_.at(static_cast<size_t>(index)); }
  const std::vector<Touch>& touches() const { return touches_; }

  Vector2 mousePosition() const { return mousePosition_; }
  bool GetMouseButton(int button) const { return GetKey(MouseKey(button)); }
  bool GetMouseButtonDown(int button) const { return GetKeyDown(MouseKey(button)); }
  bool GetMouseButtonUp(int button) const { return GetKeyUp(MouseKey(button)); }
  float mouseScrollDelta() const { return scroll_; }

  // Queued until the next frame's input phase.
  void InjectKeyDown(KeyCode key);
  void InjectKeyUp(KeyCode key);
  void InjectMouseMove(Vector2 position);
  void InjectMouseButton(int button, bool pressed);
  void InjectScroll(float delta);
  // A finger goes down, moves, lifts. Each call is one frame's state change.
  void InjectTouchBegin(int fingerId, Vector2 position);
  void InjectTouchMove(int fingerId, Vector2 position);
  void InjectTouchEnd(int fingerId, Vector2 position);

  // The engine's input phase: applies the queued events.
  void BeginFrame();

 private:
  struct Event {
    enum class Kind { KeyDown, KeyUp, MouseMove, Scroll, TouchBegin, TouchMove, TouchEnd } kind;
    KeyCode key = KeyCode::None;
    int fingerId = 0;
    Vector2 position;
    float amount = 0;
  };
  static KeyCode MouseKey(int button) { return static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + button); }

  std::vector<Event> queued_;
  std::set<KeyCode> held_, down_, up_;
  std::vector<Touch> touches_;
  Vector2 mousePosition_;
  float scroll_ = 0;
};

}  // namespace tessera::engine
