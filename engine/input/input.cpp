/*
 * Turns injected device events into per-frame input state, and maps key codes to names and back.
 * The Inject methods only append to queued_; BeginFrame then clears last frame's edges, ages the
 * touches and applies the queue in arrival order, so queries between two BeginFrame calls see one
 * unchanging state. Mouse buttons travel as key codes through the same sets as keyboard keys,
 * while held keys and the mouse position carry over from frame to frame.
 */
#include "engine/input/input.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tessera::engine {
namespace {

struct KeyName {
  KeyCode key;
  std::string_view name;
};

// Keys outside the three consecutive runs below, found by linear search.
constexpr std::array kNamedKeys{
    KeyName{KeyCode::Backspace, "Backspace"}, KeyName{KeyCode::Tab, "Tab"},
    KeyName{KeyCode::Return, "Return"},       KeyName{KeyCode::Escape, "Escape"},
    KeyName{KeyCode::Space, "Space"},         KeyName{KeyCode::Delete, "Delete"},
    KeyName{KeyCode::UpArrow, "UpArrow"},     KeyName{KeyCode::DownArrow, "DownArrow"},
    KeyName{KeyCode::RightArrow, "RightArrow"}, KeyName{KeyCode::LeftArrow, "LeftArrow"},
    KeyName{KeyCode::RightShift, "RightShift"}, KeyName{KeyCode::LeftShift, "LeftShift"},
    KeyName{KeyCode::RightControl, "RightControl"}, KeyName{KeyCode::LeftControl, "LeftControl"},
    KeyName{KeyCode::RightAlt, "RightAlt"},   KeyName{KeyCode::LeftAlt, "LeftAlt"},
    KeyName{KeyCode::Mouse0, "Mouse0"},       KeyName{KeyCode::Mouse1, "Mouse1"},
    KeyName{KeyCode::Mouse2, "Mouse2"},
};

// Indexed by distance from the first code of the run, so the order must match KeyCode.
constexpr std::string_view kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                         "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
constexpr std::string_view kDigits[] = {"Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4",
                                        "Alpha5", "Alpha6", "Alpha7", "Alpha8", "Alpha9"};
constexpr std::string_view kFunctionKeys[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                              "F7", "F8", "F9", "F10", "F11", "F12"};

}  // namespace

std::string_view KeyCodeName(KeyCode key) {
  int k = static_cast<int>(key);
  if (k >= int(KeyCode::A) && k <= int(KeyCode::Z)) return kLetters[k - int(KeyCode::A)];
  // Alpha3 is 51, and 51 - 48 = 3 picks "Alpha3".
  if (k >= int(KeyCode::Alpha0) && k <= int(KeyCode::Alpha9)) return kDigits[k - int(KeyCode::Alpha0)];
  if (k >= int(KeyCode::F1) && k <= int(KeyCode::F12)) return kFunctionKeys[k - int(KeyCode::F1)];
  for (const auto& n : kNamedKeys) {
    if (n.key == key) return n.name;
  }
  return "None";
}

// The match is exact and case-sensitive: "a" finds nothing and gives None, as does "None" itself.
KeyCode KeyCodeFromName(std::string_view name) {
  for (int k = int(KeyCode::A); k <= int(KeyCode::Z); ++k) {
    if (kLetters[k - int(KeyCode::A)] == name) return KeyCode(k);
  }
  for (int k = int(KeyCode::Alpha0); k <= int(KeyCode::Alpha9); ++k) {
    if (kDigits[k - int(KeyCode::Alpha0)] == name) return KeyCode(k);
  }
  for (int k = int(KeyCode::F1); k <= int(KeyCode::F12); ++k) {
    if (kFunctionKeys[k - int(KeyCode::F1)] == name) return KeyCode(k);
  }
  for (const auto& n : kNamedKeys) {
    if (n.name == name) return n.key;
  }
  return KeyCode::None;
}

void Input::InjectKeyDown(KeyCode key) { queued_.push_back({Event::Kind::KeyDown, key}); }
void Input::InjectKeyUp(KeyCode key) { queued_.push_back({Event::Kind::KeyUp, key}); }
void Input::InjectMouseMove(Vector2 position) { queued_.push_back({Event::Kind::MouseMove, KeyCode::None, 0, position}); }
void Input::InjectMouseButton(int button, bool pressed) {
  // Button 1 becomes 323 + 1 = 324, which is Mouse1.
  queued_.push_back({pressed ? Event::Kind::KeyDown : Event::Kind::KeyUp, MouseKey(button)});
}
void Input::InjectScroll(float delta) { queued_.push_back({Event::Kind::Scroll, KeyCode::None, 0, {}, delta}); }
void Input::InjectTouchBegin(int fingerId, Vector2 position) {
  queued_.push_back({Event::Kind::TouchBegin, KeyCode::None, fingerId, position});
}
void Input::InjectTouchMove(int fingerId, Vector2 position) {
  queued_.push_back({Event::Kind::TouchMove, KeyCode::None, fingerId, position});
}
void Input::InjectTouchEnd(int fingerId, Vector2 position) {
  queued_.push_back({Event::Kind::TouchEnd, KeyCode::None, fingerId, position});
}

void Input::BeginFrame() {
  // held_ is kept, since a key stays down until its KeyUp arrives.
  down_.clear();
  up_.clear();
  scroll_ = 0;
  // Touches that ended last frame are gone; the others become stationary.
  std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
  for (auto& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {};
  }
  // Searched afresh for each touch event, because push_back can invalidate earlier iterators.
  auto find = [this](int id) {
    return std::find_if(touches_.begin(), touches_.end(), [id](const Touch& t) { return t.fingerId == id; });
  };
  // The exchange empties queued_, so an event is applied once.
  for (const Event& e : std::exchange(queued_, {})) {
    switch (e.kind) {
      case Event::Kind::KeyDown:
        // Repeated KeyDown events for a held key add no second edge. A press and release queued in
        // one frame leave the key in down_ and up_ but not in held_.
        if (held_.insert(e.key).second) down_.insert(e.key);
        break;
      case Event::Kind::KeyUp:
        // A release without a recorded press is ignored.
        if (held_.erase(e.key) > 0) up_.insert(e.key);
        break;
      case Event::Kind::MouseMove: mousePosition_ = e.position; break;
      // Several scroll events in a frame add up: 1 and 0.5 give 1.5.
      case Event::Kind::Scroll: scroll_ += e.amount; break;
      case Event::Kind::TouchBegin:
        // A second begin for a finger still listed is ignored.
        if (find(e.fingerId) == touches_.end()) touches_.push_back({e.fingerId, e.position, {}, TouchPhase::Began, 1});
        break;
      case Event::Kind::TouchMove:
        if (auto it = find(e.fingerId); it != touches_.end()) {
          it->deltaPosition = e.position - it->position;
          it->position = e.position;
          // A finger that lands and moves in one frame still reports Began.
          if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
        }
        break;
      case Event::Kind::TouchEnd:
        if (auto it = find(e.fingerId); it != touches_.end()) {
          it->deltaPosition = e.position - it->position;
          it->position = e.position;
          // The touch stays listed for this frame, so callers can see it end; the next BeginFrame
          // removes it.
          it->phase = TouchPhase::Ended;
        }
        break;
    }
  }
}

}  // namespace tessera::engine
