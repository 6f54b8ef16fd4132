/*
 * Builds and keeps the Lua tables behind each published class. Open creates the tables and
 * closures, the Add functions fill them through Publish or the property tables, and SetBase copies
 * a base's entries into a derived class. At run time, handle access looks in the method table
 * first, then in PropertyIndex or InstanceNewIndex, which find a PropertyRecord by key and resolve
 * the handle through the ObjectTable. Closures and tables hold bare pointers to records, ClassInfo
 * and the ObjectTable, so these must live as long as scripts can reach them.
 */
#include "lua/class_registry.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "lua/catch_except.h"
#include "lua/lua_state.h"
#include "lua/object_table.h"
#include "lua/stack_guard.h"

namespace tessera::lua {
namespace {

// The upvalue is the light userdata Open pushed when it made the closure, so the number passed
// here must match the push order there.
ObjectTable& UpvalueObjects(lua_State* L, int upvalue) {
  return *static_cast<ObjectTable*>(lua_touserdata(L, lua_upvalueindex(upvalue)));
}

// Only real strings are read: lua_tolstring would turn a number key into a string in place on the
// stack. Other keys show as "?", which is why the fallback length is 1.
std::string KeyText(lua_State* L, int index) {
  size_t length = 0;
  const char* text = lua_type(L, index) == LUA_TSTRING ? lua_tolstring(L, index, &length) : "?";
  return std::string(text, lua_type(L, index) == LUA_TSTRING ? length : 1);
}

[[noreturn]] void RaiseNilIndex(lua_State* L, int keyIndex) {
  Raise(L, "attempt to index " + KeyText(L, keyIndex) + " on a nil value");
}

// Returns null for an unknown key, because the raw lookup gives nil and lua_touserdata gives null
// for nil. The stack is left as it was, and the pointer outlives the pop because records_ owns the
// record.
PropertyRecord* PropertyAt(lua_State* L, int keyIndex, int tableUpvalue) {
  lua_pushvalue(L, keyIndex);
  lua_rawget(L, lua_upvalueindex(tableUpvalue));
  auto* record = static_cast<PropertyRecord*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return record;
}

// Builds the __index of a class's handles: methods come from a plain table,
// anything else from the property lookup.
constexpr const char* kIndexFactory = R"lua(
local methods, property = ...
return function(self, key)
  local method = methods[key]
  if method ~= nil then return method end
  return property(self, key)
end
)lua";

// Property part of the handles' __index: upvalues property table, object table.
int PropertyIndex(lua_State* L) {
  PropertyRecord* property = PropertyAt(L, 2, 1);
  ObjectTable& objects = UpvalueObjects(L, 2);
  void* self = nullptr;
  if (property == nullptr) {
    // An unknown key still resolves the handle, with no class asked for, so that a dead object
    // raises an error while a live one reads as nil.
    if (objects.Resolve(L, 1, nullptr, self) == ObjectTable::Lookup::Dead) RaiseNilIndex(L, 2);
    lua_pushnil(L);
    return 1;
  }
  // The class asked for is the one that declared the property. A derived class shares its base's
  // record, so self must reach the getter as the base's type.
  switch (objects.Resolve(L, 1, property->cls, self)) {
    case ObjectTable::Lookup::Dead: Raise(L, property->nilError);
    case ObjectTable::Lookup::WrongType: Raise(L, property->argError);
    case ObjectTable::Lookup::Ok: break;
  }
  return CatchExcept(L, [&] { return property->get(L, *property, self); });
}

// __newindex of handles: upvalues property table, object table, class info.
int InstanceNewIndex(lua_State* L) {
  PropertyRecord* property = PropertyAt(L, 2, 1);
  ObjectTable& objects = UpvalueObjects(L, 2);
  void* self = nullptr;
  if (property == nullptr) {
    if (objects.Resolve(L, 1, nullptr, self) == ObjectTable::Lookup::Dead) RaiseNilIndex(L, 2);
    const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(3)));
    // Handles refuse unknown keys, unlike class tables, where StaticNewIndex stores them.
    Raise(L, "attempt to set unknown member " + cls->name + "." + KeyText(L, 2));
  }
  switch (objects.Resolve(L, 1, property->cls, self)) {
    case ObjectTable::Lookup::Dead: Raise(L, property->nilError);
    case ObjectTable::Lookup::WrongType: Raise(L, property->argError);
    case ObjectTable::Lookup::Ok: break;
  }
  // Checked after the handle is resolved, so writing a read-only member of a dead object reports
  // the nil error instead.
  if (property->set == nullptr) Raise(L, property->readOnlyError);
  return CatchExcept(L, [&] {
    // Lua calls __newindex with the handle, the key and the value, so the value is at index 3.
    if (!property->set(L, *property, self, 3)) Raise(L, property->argError);
    return 0;
  });
}

// __index of class tables (static properties): upvalue static property table.
int StaticIndex(lua_State* L) {
  PropertyRecord* property = PropertyAt(L, 2, 1);
  if (property == nullptr) {
    lua_pushnil(L);
    return 1;
  }
  return CatchExcept(L, [&] { return property->get(L, *property, nullptr); });
}

// __newindex of class tables: static setters; other keys are stored as given,
// so scripts may extend a class table with helpers of their own.
int StaticNewIndex(lua_State* L) {
  PropertyRecord* property = PropertyAt(L, 2, 1);
  if (property == nullptr) {
    // PropertyAt left the stack balanced, so key and value are still on top for lua_rawset. A
    // normal set would enter this same metamethod again.
    lua_rawset(L, 1);
    return 0;
  }
  if (property->set == nullptr) Raise(L, property->readOnlyError);
  return CatchExcept(L, [&] {
    if (!property->set(L, *property, nullptr, 3)) Raise(L, property->argError);
    return 0;
  });
}

int HandleGc(lua_State* L) {
  UpvalueObjects(L, 1).Collect(L, 1);
  return 0;
}

int HandleToString(lua_State* L) {
  const void* key = nullptr;
  const ClassInfo* cls = UpvalueObjects(L, 1).ClassOf(L, 1, &key);
  // Two hex digits for each byte, so 16 on a 64-bit build, plus a spare. std::to_chars writes no
  // terminator, so the text is bounded by end.
  char hex[2 * sizeof(uintptr_t) + 1];
  auto end = std::to_chars(hex, hex + sizeof(hex), reinterpret_cast<uintptr_t>(key), 16).ptr;
  std::string text = (cls ? cls->name : std::string("userdata")) + ": 0x" + std::string(hex, end);
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

// Copies the entries whose key the target lacks, so a class's own members win over its base's.
// Access is raw, so the metamethods of class tables don't run.
void CopyMissing(lua_State* L, int fromRef, int toRef) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, toRef);
  lua_rawgeti(L, LUA_REGISTRYINDEX, fromRef);
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    lua_pushvalue(L, -2);
    // The stack is target, source, key, value, key copy, which puts the target at -5.
    lua_rawget(L, -5);
    const bool present = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (present) {
      lua_pop(L, 1);
      continue;
    }
    // The key is doubled because lua_rawset consumes one and lua_next needs the other to go on.
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, -5);
  }
  lua_pop(L, 2);
}

int NewRef(lua_State* L) { return luaL_ref(L, LUA_REGISTRYINDEX); }

// table[name] = value at the top, without metamethods; pops the value.
void RawSetField(lua_State* L, int table, const char* name) {
  // Made absolute before the name is pushed and shifts relative indices: with 5 values on the
  // stack, -2 becomes 4. Pseudo-indices such as the registry's don't survive this sum.
  table = table < 0 ? lua_gettop(L) + table + 1 : table;
  lua_pushstring(L, name);
  lua_insert(L, -2);
  lua_rawset(L, table);
}

}  // namespace

// Converts one step at a time, since each toBase may move the pointer. Equal classes return the
// object unchanged, and running out of bases returns null.
void* Upcast(const ClassInfo* from, void* object, const ClassInfo* to) {
  while (from != to) {
    if (from == nullptr || from->base == nullptr) return nullptr;
    object = from->toBase(object);
    from = from->base;
  }
  return object;
}

ClassRegistry::ClassRegistry(lua_State* L, ObjectTable& objects) : L_(L), objects_(objects) {
  // The chunk is only compiled here. Open runs it once per class to get that class's own __index
  // closure.
  if (luaL_loadbuffer(L, kIndexFactory, std::strlen(kIndexFactory), "=class index") != 0) {
    throw std::logic_error(lua_tostring(L, -1));
  }
  indexFactoryRef_ = NewRef(L);
}

ClassInfo& ClassRegistry::Open(std::type_index type, std::string_view path, void* (*fromObject)(engine::Object*)) {
  // A type that is already open keeps its first path and fromObject; the arguments of later calls
  // are ignored.
  if (auto it = byType_.find(type); it != byType_.end()) return *it->second;
  lua_State* L = L_;
  TESSERA_LUA_STACK_CHECK(L, 0);
  // Allocated on its own so that its address stays fixed while classes_ grows: the metatable,
  // byType_ and derived classes all point at it.
  auto owned = std::make_unique<ClassInfo>();
  ClassInfo& cls = *owned;
  cls.path = std::string(path);
  const auto dot = path.rfind('.');
  // The part after the last dot, so "engine.AudioClip" gives "AudioClip"; a path without a dot is
  // the name itself and goes into the globals.
  cls.name = std::string(dot == std::string_view::npos ? path : path.substr(dot + 1));
  cls.type = type;
  cls.fromObject = fromObject;

  lua_newtable(L);
  cls.methodsRef = NewRef(L);
  lua_newtable(L);
  cls.propsRef = NewRef(L);
  lua_newtable(L);
  cls.staticPropsRef = NewRef(L);

  // Class table with static property access.
  lua_newtable(L);
  lua_newtable(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls.staticPropsRef);
  lua_pushcclosure(L, StaticIndex, 1);
  lua_setfield(L, -2, "__index");
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls.staticPropsRef);
  lua_pushcclosure(L, StaticNewIndex, 1);
  lua_setfield(L, -2, "__newindex");
  lua_setmetatable(L, -2);
  // NewRef pops what it stores, so a second reference stays on the stack for publishing.
  lua_pushvalue(L, -1);
  cls.classTableRef = NewRef(L);
  if (dot == std::string_view::npos) {
    lua_setfield(L, LUA_GLOBALSINDEX, cls.name.c_str());
  } else {
    PushNamespaceTable(L, path.substr(0, dot));
    // Puts the namespace table below the class table, as lua_setfield expects the value on top.
    lua_insert(L, -2);
    lua_setfield(L, -2, cls.name.c_str());
    lua_pop(L, 1);
  }

  // Metatable of the handles.
  lua_newtable(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, indexFactoryRef_);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls.methodsRef);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls.propsRef);
  lua_pushlightuserdata(L, &objects_);
  lua_pushcclosure(L, PropertyIndex, 2);
  // Calls the factory with the method table and the property closure; the function it returns
  // becomes __index.
  lua_call(L, 2, 1);
  lua_setfield(L, -2, "__index");
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls.propsRef);
  lua_pushlightuserdata(L, &objects_);
  // Upvalue 3, which InstanceNewIndex reads to name the class in its error.
  lua_pushlightuserdata(L, &cls);
  lua_pushcclosure(L, InstanceNewIndex, 3);
  lua_setfield(L, -2, "__newindex");
  lua_pushlightuserdata(L, &objects_);
  lua_pushcclosure(L, HandleGc, 1);
  lua_setfield(L, -2, "__gc");
  lua_pushlightuserdata(L, &objects_);
  lua_pushcclosure(L, HandleToString, 1);
  lua_setfield(L, -2, "__tostring");
  cls.metatableRef = NewRef(L);

  byType_[type] = &cls;
  // A cached answer, null included, may be outranked by the new class.
  dynamicCache_.clear();
  classes_.push_back(std::move(owned));
  return cls;
}

// Copies what the base holds at this moment. Members added to the base later don't reach the
// class, and depth is taken from the base's current depth, so a base must be complete, with its
// own base set, before it is used here.
void ClassRegistry::SetBase(ClassInfo& cls, const ClassInfo& base, void* (*toBase)(void*)) {
  TESSERA_LUA_STACK_CHECK(L_, 0);
  cls.base = &base;
  cls.toBase = toBase;
  cls.depth = base.depth + 1;
  CopyMissing(L_, base.classTableRef, cls.classTableRef);
  CopyMissing(L_, base.methodsRef, cls.methodsRef);
  CopyMissing(L_, base.propsRef, cls.propsRef);
  CopyMissing(L_, base.staticPropsRef, cls.staticPropsRef);
  dynamicCache_.clear();
}

const ClassInfo* ClassRegistry::Find(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second;
}

// An exact match comes first, then the cache, then a scan for the deepest class that accepts the
// object. For an unregistered type that passes the casts of classes at depth 1 and 2, the one at
// depth 2 wins. The object must not be null, as typeid reads its dynamic type.
const ClassInfo* ClassRegistry::ForEngineObject(engine::Object* object) {
  const std::type_index type = typeid(*object);
  if (auto it = byType_.find(type); it != byType_.end() && it->second->IsEngineClass()) return it->second;
  if (auto it = dynamicCache_.find(type); it != dynamicCache_.end()) return it->second;
  const ClassInfo* best = nullptr;
  for (const auto& cls : classes_) {
    // Depth is compared before the cast, so classes that can't win are skipped; on equal depth the
    // class opened first stays.
    if (cls->IsEngineClass() && (best == nullptr || cls->depth > best->depth) && cls->fromObject(object)) {
      best = cls.get();
    }
  }
  dynamicCache_[type] = best;
  return best;
}

void ClassRegistry::FillMessages(const ClassInfo& cls, const char* name, MemberRecord& record,
                                 bool constructor) const {
  record.cls = &cls;
  record.objects = &objects_;
  record.name = name;
  record.argError = constructor ? "invalid arguments to ctor method: " + cls.name + ".New"
                                : "invalid arguments to method: " + cls.name + "." + name;
  record.nilError = std::string("attempt to index ") + name + " on a nil value";
}

// Takes the function at the top of the stack. The method table gets a copy and the class table
// consumes the original. The raw set keeps the class table's __newindex from treating the name as
// a static property.
void ClassRegistry::Publish(const ClassInfo& cls, const char* name, bool forHandles) {
  TESSERA_LUA_STACK_CHECK(L_, -1);
  if (forHandles) {
    lua_rawgeti(L_, LUA_REGISTRYINDEX, cls.methodsRef);
    lua_pushvalue(L_, -2);
    RawSetField(L_, -2, name);
    lua_pop(L_, 1);
  }
  lua_rawgeti(L_, LUA_REGISTRYINDEX, cls.classTableRef);
  lua_insert(L_, -2);
  RawSetField(L_, -2, name);
  lua_pop(L_, 1);
}

void ClassRegistry::AddFunction(ClassInfo& cls, const char* name, lua_CFunction thunk,
                                std::unique_ptr<MemberRecord> record, bool constructor) {
  FillMessages(cls, name, *record, constructor);
  // The record must be the first upvalue, since that is where FunctionRecordOf looks for it.
  lua_pushlightuserdata(L_, record.get());
  lua_pushcclosure(L_, thunk, 1);
  Publish(cls, name, !constructor);
  // Taken before the move below, which empties record but leaves the object at the same address.
  functionRecords_.insert(record.get());
  records_.push_back(std::move(record));
}

const MemberRecord* ClassRegistry::FunctionRecordOf(lua_State* L, int index) const {
  if (!lua_iscfunction(L, index) || lua_getupvalue(L, index, 1) == nullptr) return nullptr;
  const void* upvalue = lua_type(L, -1) == LUA_TLIGHTUSERDATA ? lua_touserdata(L, -1) : nullptr;
  lua_pop(L, 1);
  // The set tells bound functions from other closures whose first upvalue is a light userdata,
  // such as HandleGc with its object table.
  return upvalue != nullptr && functionRecords_.contains(upvalue) ? static_cast<const MemberRecord*>(upvalue) : nullptr;
}

bool ClassRegistry::IsPropertySetter(lua_CFunction fn) { return fn == InstanceNewIndex || fn == StaticNewIndex; }

std::vector<const ClassInfo*> ClassRegistry::Classes() const {
  std::vector<const ClassInfo*> all;
  for (const auto& cls : classes_) all.push_back(cls.get());
  return all;
}

// No record is made, so FunctionRecordOf returns null for these functions; the MemberDoc entry
// marks them as untyped.
void ClassRegistry::AddRawFunction(ClassInfo& cls, const char* name, lua_CFunction fn) {
  MemberDoc doc;
  doc.name = name;
  doc.kind = MemberDoc::Kind::Raw;
  doc.typed = false;
  cls.docs.push_back(std::move(doc));
  lua_pushcfunction(L_, fn);
  Publish(cls, name, true);
}

void ClassRegistry::AddProperty(ClassInfo& cls, const char* name, std::unique_ptr<PropertyRecord> record,
                                bool isStatic) {
  FillMessages(cls, name, *record, false);
  record->readOnlyError = "attempt to set read-only member " + cls.name + "." + name;
  TESSERA_LUA_STACK_CHECK(L_, 0);
  // StaticIndex runs only for keys missing from the class table, so a function stored there under
  // the same name hides a static property.
  lua_rawgeti(L_, LUA_REGISTRYINDEX, isStatic ? cls.staticPropsRef : cls.propsRef);
  lua_pushlightuserdata(L_, record.get());
  lua_setfield(L_, -2, name);
  lua_pop(L_, 1);
  records_.push_back(std::move(record));
}

// Starts at the globals and swaps the parent for its child at each step, so exactly one table is
// left on the stack. For "a.b" it goes from the globals to a, then to b. An empty path gives the
// globals, and a level that holds something other than a table is replaced by a new one.
void PushNamespaceTable(lua_State* L, std::string_view path) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  while (!path.empty()) {
    const auto dot = path.find('.');
    const std::string part(path.substr(0, dot));
    path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
    lua_getfield(L, -1, part.c_str());
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushvalue(L, -1);
      lua_setfield(L, -3, part.c_str());
    }
    lua_remove(L, -2);
  }
}

}  // namespace tessera::lua
