#pragma once
// HotkeyHandler: watches a script-chosen set of keyboard keys and reports,
// once per frame (CallUpdate, pumped first in the Lua host's frame step),
// the watched keys that went down and those that went up in that frame,
// each list in watch order, to the scripts' key-down and key-up callbacks
// (a callback is called only when its list is not empty). Changes to the
// watched set wait for the next step: additions first, then removals.
// One instance on a persistent scene object "HotkeyHandler", made by the
// Lua host. Setting a callback releases the previous one. Main thread only.

#include <cstdint>
#include <vector>

#include "engine/core/marked_list.h"
#include "engine/scene/scene_object.h"
#include "lua/script_function.h"

namespace tessera {

class HotkeyHandler : public engine::Component {
 public:
  static HotkeyHandler* Instance();
  // Makes the instance when there is none.
  static void CreateInsatnce();

  void SetKeyDownCallback(lua::ScriptFunction fn) { luaKeyDownCallback = std::move(fn); }
  void SetKeyUpCallback(lua::ScriptFunction fn) { luaKeyUpCallback = std::move(fn); }
  // Queued unless already watched or queued.
  void AddHotKey(int32_t key);
  // Queued when watched or queued for adding.
  void DelHotKey(int32_t key);
  void CallUpdate();
  // The host's frame step: the instance's CallUpdate, while keys are watched or queued.
  static void Pump();
  // Up while keys are watched or changes to the set are queued.
  static inline const engine::WorkMark work;
  // Releases both callbacks.
  void Release();

  std::vector<int32_t> hotkeyList;
  engine::MarkedList<int32_t> addList{work}, delList{work};
  std::vector<int32_t> keyDownList, keyUpList;
  lua::ScriptFunction luaKeyDownCallback, luaKeyUpCallback;

  void OnDestroy() override;
};

}  // namespace tessera
