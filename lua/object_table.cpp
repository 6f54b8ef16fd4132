/*
 * Gives each pushed object a slot in entries_ and a userdata holding that slot's index, and turns
 * such a userdata back into the object. Pushes try the cached handle through reverse_ and the weak
 * Lua table first, and otherwise take a slot from free_ or grow the vector. Reads go through
 * EntryAt, which checks the userdata before its slot is used. Release empties a slot but leaves it
 * occupied; Collect, run when the handle is finalized, returns it to free_.
 */
#include "lua/object_table.h"

#include <map>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "lua/class_registry.h"
#include "lua/stack_guard.h"

namespace tessera::lua {

// The cache has weak values ("v"), so it does not itself keep a handle from being collected.
// luaL_ref pops the table, leaving the Lua stack as it was.
ObjectTable::ObjectTable(lua_State* L) {
  lua_newtable(L);
  lua_newtable(L);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  cacheRef_ = luaL_ref(L, LUA_REGISTRYINDEX);
}

ObjectTable::Entry* ObjectTable::EntryAt(lua_State* L, int index) const {
  // Full and light userdata give a pointer; only a full one has a size.
  const auto* handle = static_cast<const HandleData*>(lua_touserdata(L, index));
  if (handle == nullptr || lua_objlen(L, index) != sizeof(HandleData)) return nullptr;
  // The index comes from memory that a foreign userdata of equal size could have filled with
  // anything, so its range is checked before it is used.
  if (handle->index < 0 || static_cast<std::size_t>(handle->index) >= entries_.size()) return nullptr;
  Entry& entry = entries_[handle->index];
  // A userdata of the same size made elsewhere never matches: each slot
  // remembers the address of its own handle.
  if (!entry.inUse || entry.userdata != handle) return nullptr;
  return &entry;
}

// On success leaves the handle on the stack; on failure pushes nothing and removes the stale
// mapping, so NewSlot can map the key again. A dead entry counts as a miss, because a new object
// may have been allocated at the old one's address.
bool ObjectTable::PushCached(lua_State* L, const void* key) {
  auto it = reverse_.find(key);
  if (it == reverse_.end()) return false;
  const int slot = it->second;
  if (entries_[slot].alive()) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, cacheRef_);
    lua_rawgeti(L, -1, slot);
    if (lua_type(L, -1) == LUA_TUSERDATA) {
      lua_remove(L, -2);
      return true;
    }
    // The handle was collected and awaits its finalizer: that slot keeps its
    // own lifetime, the object gets a new slot.
    lua_pop(L, 2);
  }
  reverse_.erase(it);
  return false;
}

// Leaves the new userdata on the stack. The entry is looked up after the Lua allocations, since
// those can run finalizers that reach Collect and change entries_. The returned reference holds
// until entries_ next grows.
ObjectTable::Entry& ObjectTable::NewSlot(lua_State* L, const ClassInfo* cls, const void* key) {
  int slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<int>(entries_.size());
    entries_.emplace_back();
  }
  auto* handle = static_cast<HandleData*>(lua_newuserdata(L, sizeof(HandleData)));
  handle->index = slot;
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatableRef);
  lua_setmetatable(L, -2);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cacheRef_);
  lua_pushvalue(L, -2);
  lua_rawseti(L, -2, slot);
  lua_pop(L, 1);

  Entry& entry = entries_[slot];
  entry = Entry{};
  entry.cls = cls;
  entry.key = key;
  entry.userdata = handle;
  entry.inUse = true;
  entry.holding = true;
  reverse_[key] = slot;
  ++live_;
  return entry;
}

void ObjectTable::PushEngineObject(lua_State* L, engine::Object* object) {
  TESSERA_LUA_STACK_CHECK(L, 1);
  if (!engine::IsAlive(object)) {
    lua_pushnil(L);
    return;
  }
  if (PushCached(L, object)) return;
  const ClassInfo* cls = classes_ ? classes_->ForEngineObject(object) : nullptr;
  if (cls == nullptr) {
    throw std::logic_error(std::string("no script class registered for ") + typeid(*object).name());
  }
  // Taken before NewSlot, so an object without a shared owner costs no slot.
  std::weak_ptr<engine::Object> weak = object->weak_from_this();
  if (weak.expired()) {  // not owned by a shared_ptr: nothing could tell us when it dies
    lua_pushnil(L);
    return;
  }
  // The class-typed pointer is stored for Resolve, while the engine::Object address stays the key,
  // so later pushes of the same object find it.
  void* typed = cls->fromObject(object);
  Entry& entry = NewSlot(L, cls, object);
  entry.object = typed;
  entry.engineObject = object;
  entry.weak = std::move(weak);
}

void ObjectTable::PushSharedEngineObject(lua_State* L, std::shared_ptr<engine::Object> object) {
  PushEngineObject(L, object.get());
  if (lua_type(L, -1) != LUA_TUSERDATA) return;
  // The handle may be a cached one first pushed without ownership; it gains the owner here. An
  // owner already present is kept.
  if (Entry* entry = EntryAt(L, -1); entry != nullptr && !entry->owner) entry->owner = std::move(object);
}

void ObjectTable::PushOwned(lua_State* L, std::shared_ptr<void> owner, void* object, const ClassInfo* cls,
                            const void* key) {
  TESSERA_LUA_STACK_CHECK(L, 1);
  if (!owner || object == nullptr) {
    lua_pushnil(L);
    return;
  }
  // A cached handle keeps the class and owner it was created with; the ones passed now are
  // dropped.
  if (PushCached(L, key)) return;
  Entry& entry = NewSlot(L, cls, key);
  entry.object = object;
  entry.owner = std::move(owner);
}

// Liveness is tested before the class, so a dead handle reads as Dead even when its class would
// not match. The out parameter is written just on Ok.
ObjectTable::Lookup ObjectTable::Resolve(lua_State* L, int index, const ClassInfo* want, void*& object) const {
  const Entry* entry = EntryAt(L, index);
  if (entry == nullptr) return Lookup::WrongType;
  if (!entry->alive()) return Lookup::Dead;
  void* typed = want == nullptr ? entry->object : Upcast(entry->cls, entry->object, want);
  if (typed == nullptr) return Lookup::WrongType;
  object = typed;
  return Lookup::Ok;
}

ObjectTable::Lookup ObjectTable::ResolveShared(lua_State* L, int index, const ClassInfo* want,
                                               std::shared_ptr<void>& owner, void*& object) const {
  const Lookup found = Resolve(L, index, want, object);
  if (found != Lookup::Ok) return found;
  const Entry* entry = EntryAt(L, index);
  if (entry->engineObject != nullptr) {
    // Engine objects are locked through the weak pointer even if the slot also owns them, so the
    // caller's owner keeps the object in memory while it is used.
    owner = entry->weak.lock();
    if (!owner) return Lookup::Dead;
  } else {
    owner = entry->owner;
  }
  return Lookup::Ok;
}

std::shared_ptr<engine::Object> ObjectTable::EngineObjectOf(lua_State* L, int index) const {
  const Entry* entry = EntryAt(L, index);
  return entry != nullptr && entry->engineObject != nullptr ? entry->weak.lock() : nullptr;
}

bool ObjectTable::IsObjectExist(lua_State* L, int index) const {
  const Entry* entry = EntryAt(L, index);
  return entry != nullptr && entry->alive();
}

// Can run twice for one slot, first from Release and then from Collect. Example: key K is released
// from slot 3 and pushed again into slot 4, so reverse_[K] is 4; collecting slot 3 sees 4, leaves
// the mapping alone, and as holding is already false does not lower live_ again.
void ObjectTable::Drop(int slot, Entry& entry) {
  auto it = reverse_.find(entry.key);
  if (it != reverse_.end() && it->second == slot) reverse_.erase(it);
  if (entry.holding) --live_;
  entry.holding = false;
  entry.weak.reset();
  entry.engineObject = nullptr;
  // The object's destructor runs last, with the table consistent, since it
  // may release script references of its own.
  std::shared_ptr<void> owner = std::move(entry.owner);
  owner.reset();
}

// The slot stays in use and off free_, because the script may still hold the userdata. Releasing
// the same handle again still returns true.
bool ObjectTable::Release(lua_State* L, int index) {
  Entry* entry = EntryAt(L, index);
  if (entry == nullptr) return false;
  Drop(static_cast<const HandleData*>(lua_touserdata(L, index))->index, *entry);
  return true;
}

void ObjectTable::Collect(lua_State* L, int index) {
  Entry* entry = EntryAt(L, index);
  if (entry == nullptr) return;
  // Copied out first, because the entry pointer may dangle once Drop has run the object's
  // destructor.
  const int slot = static_cast<const HandleData*>(lua_touserdata(L, index))->index;
  Drop(slot, *entry);
  Entry& freed = entries_[slot];  // Drop may have grown the table
  freed = Entry{};
  // Freed after Drop, so a push made by the destructor cannot take this slot while it is being
  // emptied.
  free_.push_back(slot);
}

std::vector<ObjectTable::ClassCensus> ObjectTable::Census() const {
  // The ordered map makes the result sorted by class name. Released handles not yet collected are
  // counted as gone.
  std::map<std::string, ClassCensus> byName;
  for (const Entry& entry : entries_) {
    if (!entry.inUse || entry.cls == nullptr) continue;
    ClassCensus& c = byName[entry.cls->name];
    c.name = entry.cls->name;
    ++(entry.alive() ? c.alive : c.gone);
  }
  std::vector<ClassCensus> out;
  for (auto& [_, c] : byName) out.push_back(std::move(c));
  return out;
}

// Answers for dead handles too, since Drop keeps cls and key. The key is left unwritten when the
// value is not a handle.
const ClassInfo* ObjectTable::ClassOf(lua_State* L, int index, const void** key) const {
  const Entry* entry = EntryAt(L, index);
  if (entry == nullptr) return nullptr;
  if (key != nullptr) *key = entry->key;
  return entry->cls;
}

}  // namespace tessera::lua
