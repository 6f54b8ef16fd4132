#pragma once
// The object table: every framework object handed to a script sits in one
// slot, and the script holds a userdata carrying the slot index.
//
// A slot holds either
//   - an owning std::shared_ptr (framework objects such as a TcpClient): the
//     object lives until the scripts release the handle (Release, i.e.
//     Utils.ReleaseCSharpObjects), the handle is collected, or the state closes;
//   - a std::weak_ptr to an engine object (scene objects, components): the
//     engine owns it, and the handle reads as dead once the object is
//     destroyed (IsDestroyed) or freed. An engine object handed over as a
//     std::shared_ptr (textures, materials) is also owned by its slot, so it
//     is not freed while the script holds it; destroyed, it still reads as dead.
// Pushing the same object twice gives the same userdata (a reverse map from
// object identity to slot plus a weak cache of userdata by slot). A slot is
// reused only after its userdata has been collected, so a stale handle can
// never reach another object.
//
// Thread: main thread only. Owned by LuaState.

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"
#include "lua/lua_api.h"

namespace tessera::lua {

struct ClassInfo;
class ClassRegistry;

class ObjectTable {
 public:
  enum class Lookup { Ok, WrongType, Dead };

  explicit ObjectTable(lua_State* L);
  ObjectTable(const ObjectTable&) = delete;
  ObjectTable& operator=(const ObjectTable&) = delete;

  void SetClasses(ClassRegistry* classes) { classes_ = classes; }

  // Pushes a handle to an engine object under its most derived registered
  // class, or nil for null / destroyed objects. Throws std::logic_error when
  // no class of the object is registered.
  void PushEngineObject(lua_State* L, engine::Object* object);
  // As PushEngineObject, and the handle shares the ownership: an object made
  // for the script (a texture read from a file) lives while it holds it.
  void PushSharedEngineObject(lua_State* L, std::shared_ptr<engine::Object> object);
  // Pushes an owning handle; `object` is `owner` typed as `cls`, `key` its identity.
  void PushOwned(lua_State* L, std::shared_ptr<void> owner, void* object, const ClassInfo* cls, const void* key);

  // Reads the handle at `index` as class `want` (null: any class).
  Lookup Resolve(lua_State* L, int index, const ClassInfo* want, void*& object) const;
  // As Resolve, also giving a shared owner of the object (aliasing the slot's
  // owner, or locking the engine object).
  Lookup ResolveShared(lua_State* L, int index, const ClassInfo* want, std::shared_ptr<void>& owner,
                       void*& object) const;

  // True when the value at `index` is a handle whose object still exists.
  bool IsObjectExist(lua_State* L, int index) const;
  // Drops the object of the handle at `index` (the handle stays, reading as
  // dead). False when the value is not a handle.
  bool Release(lua_State* L, int index);

  // Entries in the reverse map ("objectsBackMap count").
  std::size_t ReverseMapCount() const { return reverse_.size(); }
  // Handles whose slot still holds an object ("LuaObjectPool count").
  std::size_t LiveCount() const { return live_; }

  // The handles scripts still hold, by class: how many reach their object
  // and how many outlived it (destroyed, freed or released).
  struct ClassCensus {
    std::string name;
    std::size_t alive = 0;
    std::size_t gone = 0;
  };
  std::vector<ClassCensus> Census() const;

  // The engine object of the handle at `index` while its memory is held,
  // destroyed or not; null for other values and framework objects.
  std::shared_ptr<engine::Object> EngineObjectOf(lua_State* L, int index) const;

  // __gc of a handle: frees its slot.
  void Collect(lua_State* L, int index);
  // The class and object of a handle, for __tostring; null when not a handle.
  const ClassInfo* ClassOf(lua_State* L, int index, const void** key) const;

 private:
  struct Entry {
    const ClassInfo* cls = nullptr;
    void* object = nullptr;           // typed as cls
    const void* key = nullptr;        // identity in the reverse map
    const void* userdata = nullptr;   // the one handle of this slot
    std::shared_ptr<void> owner;      // owning slots
    std::weak_ptr<engine::Object> weak;  // engine slots
    engine::Object* engineObject = nullptr;
    bool inUse = false;
    bool holding = false;  // the object has not been released

    bool alive() const {
      if (!holding) return false;
      if (engineObject == nullptr) return true;
      return !weak.expired() && !engineObject->IsDestroyed();
    }
  };
  struct HandleData {
    int index;
  };

  Entry* EntryAt(lua_State* L, int index) const;
  bool PushCached(lua_State* L, const void* key);
  Entry& NewSlot(lua_State* L, const ClassInfo* cls, const void* key);
  void Drop(int slot, Entry& entry);

  ClassRegistry* classes_ = nullptr;
  int cacheRef_ = LUA_NOREF;
  mutable std::vector<Entry> entries_;
  std::vector<int> free_;
  std::unordered_map<const void*, int> reverse_;
  std::size_t live_ = 0;
};

}  // namespace tessera::lua
