#include "ui/hotkey_handler.h"

#include <algorithm>
#include <memory>

#include "engine/engine.h"
#include "engine/core/per_engine.h"
#include "ui/script_values.h"

namespace tessera {
namespace {

// The instance as a weak reference plus its address: the per-frame lookup
// only asks whether the weak reference has expired (a plain load) instead of
// locking it, which costs two atomic updates on every frame.
struct InstanceState {
  std::weak_ptr<engine::Object> alive;
  HotkeyHandler* instance = nullptr;
};
InstanceState& State() { return engine::PerEngine<InstanceState>(); }

bool Has(const std::vector<int32_t>& list, int32_t key) { return std::find(list.begin(), list.end(), key) != list.end(); }

}  // namespace

HotkeyHandler* HotkeyHandler::Instance() {
  const InstanceState& s = State();
  if (s.instance == nullptr || s.alive.expired() || s.instance->IsDestroyed()) return nullptr;
  return s.instance;
}

void HotkeyHandler::CreateInsatnce() {
  if (Instance()) return;
  auto* object = engine::SceneObject::Create("HotkeyHandler");
  object->DontDestroyOnLoad();
  HotkeyHandler* handler = object->AddComponent<HotkeyHandler>();
  State().alive = handler->weak_from_this();
  State().instance = handler;
}

void HotkeyHandler::AddHotKey(int32_t key) {
  if (!Has(hotkeyList, key) && !Has(addList.items(), key)) addList.push_back(key);
}

void HotkeyHandler::DelHotKey(int32_t key) {
  if ((Has(hotkeyList, key) || Has(addList.items(), key)) && !Has(delList.items(), key)) delList.push_back(key);
}

void HotkeyHandler::Pump() {
  if (HotkeyHandler* handler = Instance()) {
    handler->CallUpdate();
  } else {
    work.LowerIfIdle([] { return Instance() == nullptr; });  // keys are queued only through an instance
  }
}

void HotkeyHandler::CallUpdate() {
  auto idle = [this] { return hotkeyList.empty() && addList.empty() && delList.empty(); };
  if (idle()) {
    // Nothing watched: no key can go down or up (the lists are normally empty already).
    keyDownList.clear();
    keyUpList.clear();
    work.LowerIfIdle(idle);
    return;
  }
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
  if (Instance() == this || !Instance()) {
    State().alive.reset();
    State().instance = nullptr;
  }
}

}  // namespace tessera
