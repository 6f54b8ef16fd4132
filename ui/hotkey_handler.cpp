#include "ui/hotkey_handler.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/render/reset_state.h"
#include "ui/script_values.h"

namespace tessera {
namespace {

struct InstanceState {
  engine::Ref<HotkeyHandler> instance;
};
InstanceState& State() { return engine::ResetState<InstanceState>("ui.hotkey_handler"); }

bool Has(const std::vector<int32_t>& list, int32_t key) { return std::find(list.begin(), list.end(), key) != list.end(); }

}  // namespace

HotkeyHandler* HotkeyHandler::Instance() { return State().instance.get(); }

void HotkeyHandler::CreateInsatnce() {
  if (Instance()) return;
  auto* object = engine::SceneObject::Create("HotkeyHandler");
  object->DontDestroyOnLoad();
  State().instance = object->AddComponent<HotkeyHandler>();
}

void HotkeyHandler::AddHotKey(int32_t key) {
  if (!Has(hotkeyList, key) && !Has(addList, key)) addList.push_back(key);
}

void HotkeyHandler::DelHotKey(int32_t key) {
  if ((Has(hotkeyList, key) || Has(addList, key)) && !Has(delList, key)) delList.push_back(key);
}

void HotkeyHandler::CallUpdate() {
  for (int32_t key : addList) {
    if (!Has(hotkeyList, key)) hotkeyList.push_back(key);
  }
  for (int32_t key : delList) std::erase(hotkeyList, key);
  addList.clear();
  delList.clear();

  keyDownList.clear();
  keyUpList.clear();
  const auto& input = engine::Engine::Current().input();
  for (int32_t key : hotkeyList) {
    const auto code = static_cast<engine::KeyCode>(key);
    if (input.GetKeyDown(code)) {
      keyDownList.push_back(key);
    } else if (input.GetKeyUp(code)) {
      keyUpList.push_back(key);
    }
  }
  if (luaKeyDownCallback && !keyDownList.empty()) luaKeyDownCallback.Call(IntListArg(keyDownList));
  if (luaKeyUpCallback && !keyUpList.empty()) luaKeyUpCallback.Call(IntListArg(keyUpList));
}

void HotkeyHandler::Release() {
  luaKeyDownCallback.Dispose();
  luaKeyUpCallback.Dispose();
}

void HotkeyHandler::OnDestroy() {
  Release();
  if (State().instance.get() == this || !State().instance) State().instance = nullptr;
}

}  // namespace tessera
