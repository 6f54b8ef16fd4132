/*
 * Works out from the running C function and its first argument who is handing a script function to
 * the framework. The result keeps names as copies and the engine object only weakly, so a holder
 * can still be described after its owner is gone without keeping it alive.
 */
#include "lua/callback_holder.h"

#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"
#include "lua/class_registry.h"
#include "lua/lua_state.h"
#include "lua/stack_guard.h"

namespace tessera::lua {
namespace {

std::string NameOf(const engine::Object& object) {
  if (const auto* component = dynamic_cast<const engine::Component*>(&object)) {
    return component->sceneObject() ? component->sceneObject()->name() : std::string();
  }
  return object.name();
}

// The handle a member was called on: the first argument, when it is one.
void NoteOwner(lua_State* L, LuaState& state, CallbackHolder& holder) {
  if (lua_gettop(L) < 1) return;
  const ClassInfo* cls = state.objects().ClassOf(L, 1, nullptr);
  if (cls == nullptr) return;
  holder.ownerClass = cls->name;
  if (auto object = state.objects().EngineObjectOf(L, 1)) {
    holder.engineOwned = true;
    holder.ownerName = NameOf(*object);
    holder.engineOwner = object;
  }
}

}  // namespace

bool CallbackHolder::ownerGone() const {
  if (!engineOwned) return false;
  const auto owner = engineOwner.lock();
  // A destroyed object can still be held by other shared pointers, so an expired weak pointer
  // alone isn't enough to tell.
  return !owner || owner->IsDestroyed();
}

std::string CallbackHolder::Describe() const {
  std::string text = ownerClass;
  if (!ownerName.empty()) text += (text.empty() ? "'" : " '") + ownerName + "'";
  if (!event.empty()) text += (text.empty() ? "" : " ") + event;
  return text.empty() ? "host" : text;
}

CallbackHolder DescribeCaller(lua_State* L, LuaState& state) {
  CallbackHolder holder;
  lua_Debug ar;
  // Level 0 is the C function running now; none when the host references a
  // function from outside any call.
  if (lua_getstack(L, 0, &ar) == 0) return holder;
  TESSERA_LUA_STACK_CHECK(L, 0);
  lua_getinfo(L, "fn", &ar);
  const MemberRecord* record = nullptr;
  if (lua_iscfunction(L, -1)) {
    record = state.classes().FunctionRecordOf(L, -1);
    if (record != nullptr) {
      holder.event = record->name;
    } else if (ClassRegistry::IsPropertySetter(lua_tocfunction(L, -1)) && lua_type(L, 2) == LUA_TSTRING) {
      // A property setter has no member record here; the property's name is the key, the second
      // argument after the object.
      holder.event = lua_tostring(L, 2);
    }
  }
  lua_pop(L, 1);
  if (holder.event.empty() && ar.name != nullptr) holder.event = ar.name;
  NoteOwner(L, state, holder);
  // A static member is called without a handle, so NoteOwner finds no class and the member's own
  // record supplies it.
  if (holder.ownerClass.empty() && record != nullptr && record->cls != nullptr) holder.ownerClass = record->cls->name;
  return holder;
}

}  // namespace tessera::lua
