#pragma once
// The classes published to one Lua state: their script names, single-base
// chains and the Lua tables behind them. ClassBuilder (class_builder.h) is
// the way to fill it; this header is the bookkeeping underneath.
//
// Each class has, in the Lua registry:
//   - its class table, published at its dotted path ("engine.SceneObject"),
//     holding constructors, static and instance functions;
//   - a plain table of the same functions, where handles look methods up
//     (a Lua __index function, so LuaJIT can compile the lookup);
//   - a table of instance properties and one of static properties, keyed by
//     name with a light userdata pointing at the PropertyRecord;
//   - the metatable of its handles (__index, __newindex, __gc, __tostring).
// A derived class copies its base's functions and properties when the base
// is declared, so a lookup never walks the chain; casts do.
//
// Thread: main thread only. Owned by LuaState.

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/object.h"
#include "lua/lua_api.h"
#include "lua/member_doc.h"

namespace tessera::lua {

class ObjectTable;

struct ClassInfo {
  std::string name;  // as scripts and error messages name it ("SceneObject")
  std::string path;  // where it is published ("engine.SceneObject")
  std::type_index type = typeid(void);
  const ClassInfo* base = nullptr;
  void* (*toBase)(void*) = nullptr;                  // this class's pointer to its base's
  void* (*fromObject)(engine::Object*) = nullptr;    // engine classes: checked downcast
  int depth = 0;
  int classTableRef = LUA_NOREF;
  int methodsRef = LUA_NOREF;
  int metatableRef = LUA_NOREF;
  int propsRef = LUA_NOREF;
  int staticPropsRef = LUA_NOREF;
  std::vector<MemberDoc> docs;  // the class's own members, in registration order

  bool IsEngineClass() const { return fromObject != nullptr; }
};

// Converts `object`, typed as `from`, to a pointer typed as `to` (a base of
// `from` or itself); null when `to` is not on the chain.
void* Upcast(const ClassInfo* from, void* object, const ClassInfo* to);

// Members keep their callable and their precomputed error messages here; Lua
// closures carry a light userdata pointing at their record.
struct MemberRecord {
  virtual ~MemberRecord() = default;
  const ClassInfo* cls = nullptr;
  ObjectTable* objects = nullptr;
  std::string name;
  std::string argError;  // "invalid arguments to method: Class.Member"
  std::string nilError;  // "attempt to index Member on a nil value"
};

struct PropertyRecord : MemberRecord {
  // Push the value of `self` (null for static properties); return 1.
  int (*get)(lua_State* L, PropertyRecord& record, void* self) = nullptr;
  // Assign the value at `valueIndex`; false when it has the wrong type.
  bool (*set)(lua_State* L, PropertyRecord& record, void* self, int valueIndex) = nullptr;
  std::string readOnlyError;
};

class ClassRegistry {
 public:
  ClassRegistry(lua_State* L, ObjectTable& objects);
  ClassRegistry(const ClassRegistry&) = delete;
  ClassRegistry& operator=(const ClassRegistry&) = delete;

  // The class of `type`, creating and publishing its tables at `path` when new.
  ClassInfo& Open(std::type_index type, std::string_view path, void* (*fromObject)(engine::Object*));
  // Declares `base` as the single base of `cls` and copies its members.
  void SetBase(ClassInfo& cls, const ClassInfo& base, void* (*toBase)(void*));

  const ClassInfo* Find(std::type_index type) const;
  // Every published class, in the order they were opened.
  std::vector<const ClassInfo*> Classes() const;
  // The most derived registered class of an engine object's dynamic type.
  const ClassInfo* ForEngineObject(engine::Object* object);

  // Adds a function (class table) or property (property tables) member.
  void AddFunction(ClassInfo& cls, const char* name, lua_CFunction thunk, std::unique_ptr<MemberRecord> record,
                   bool constructor);
  void AddRawFunction(ClassInfo& cls, const char* name, lua_CFunction fn);
  void AddProperty(ClassInfo& cls, const char* name, std::unique_ptr<PropertyRecord> record, bool isStatic);

  ObjectTable& objects() const { return objects_; }

  // The record of the bound function at `index` (a method, static or
  // constructor closure made here); null for any other value.
  const MemberRecord* FunctionRecordOf(lua_State* L, int index) const;
  // True for the handles' and class tables' __newindex, which run property setters.
  static bool IsPropertySetter(lua_CFunction fn);

 private:
  // Stores the function at the top in the class table (and the handles'
  // method table) under `name`; pops it.
  void Publish(const ClassInfo& cls, const char* name, bool forHandles);
  void FillMessages(const ClassInfo& cls, const char* name, MemberRecord& record, bool constructor) const;

  lua_State* L_;
  ObjectTable& objects_;
  int indexFactoryRef_ = LUA_NOREF;
  std::vector<std::unique_ptr<ClassInfo>> classes_;
  std::unordered_map<std::type_index, ClassInfo*> byType_;
  std::unordered_map<std::type_index, const ClassInfo*> dynamicCache_;
  std::vector<std::unique_ptr<MemberRecord>> records_;
  std::unordered_set<const void*> functionRecords_;
};

// Pushes the global table at a dotted path ("engine", "UnityEngine.UI"),
// creating the missing levels.
void PushNamespaceTable(lua_State* L, std::string_view path);

}  // namespace tessera::lua
