#include "boot/utils/leak_census.h"

#include <cctype>
#include <string>
#include <unordered_set>

#include "lua/lua_api.h"
#include "lua/lua_state.h"

namespace tessera {
namespace {

constexpr int kMaxDepth = 24;
constexpr std::size_t kMaxVisits = 200000;

bool IsName(const char* text) {
  if (!std::isalpha(static_cast<unsigned char>(*text)) && *text != '_') return false;
  for (const char* c = text; *c; ++c) {
    if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_') return false;
  }
  return true;
}

// Finds where the scripts keep handles whose native object is gone, walking
// the tables and closures reachable from the globals.
class GoneHandleSearch {
 public:
  GoneHandleSearch(lua_State* L, lua::ObjectTable& objects, int out) : L_(L), objects_(objects), out_(out) {}

  void Visit(int index, const std::string& path, int depth) {
    index = lua_gettop(L_) + index + 1;
    if (depth > kMaxDepth || visits_ >= kMaxVisits || !lua_checkstack(L_, 8)) return;
    switch (lua_type(L_, index)) {
      case LUA_TUSERDATA: return VisitHandle(index, path);
      case LUA_TTABLE: return VisitTable(index, path, depth);
      case LUA_TFUNCTION: return VisitFunction(index, path, depth);
      default: return;
    }
  }

 private:
  bool FirstTime(int index) { return seen_.insert(lua_topointer(L_, index)).second && ++visits_ > 0; }

  void VisitHandle(int index, const std::string& path) {
    const lua::ClassInfo* cls = objects_.ClassOf(L_, index, nullptr);
    if (cls == nullptr || objects_.IsObjectExist(L_, index)) return;
    lua_createtable(L_, 0, 2);
    lua_pushstring(L_, cls->name.c_str());
    lua_setfield(L_, -2, "class");
    lua_pushstring(L_, path.c_str());
    lua_setfield(L_, -2, "path");
    lua_rawseti(L_, out_, static_cast<int>(lua_objlen(L_, out_)) + 1);
  }

  void VisitTable(int index, const std::string& path, int depth) {
    if (!FirstTime(index)) return;
    lua_pushnil(L_);
    while (lua_next(L_, index) != 0) {
      std::string child;
      if (lua_type(L_, -2) == LUA_TSTRING && IsName(lua_tostring(L_, -2))) {
        child = path.empty() ? lua_tostring(L_, -2) : path + "." + lua_tostring(L_, -2);
      } else if (lua_type(L_, -2) == LUA_TNUMBER) {
        lua_pushvalue(L_, -2);
        child = path + "[" + lua_tostring(L_, -1) + "]";
        lua_pop(L_, 1);
      } else {
        child = path + "[?]";
        Visit(-2, child, depth + 1);  // a handle used as a key
      }
      Visit(-1, child, depth + 1);
      lua_pop(L_, 1);
    }
  }

  void VisitFunction(int index, const std::string& path, int depth) {
    if (!FirstTime(index)) return;
    for (int i = 1;; ++i) {
      const char* name = lua_getupvalue(L_, index, i);
      if (name == nullptr) break;
      Visit(-1, path + "<" + (*name ? name : "?") + ">", depth + 1);
      lua_pop(L_, 1);
    }
  }

  lua_State* L_;
  lua::ObjectTable& objects_;
  int out_;
  std::unordered_set<const void*> seen_;
  std::size_t visits_ = 0;
};

}  // namespace

int PushLeakCensus(lua_State* L) {
  auto& objects = lua::LuaState::From(L).objects();
  lua_createtable(L, 0, 2);
  const int result = lua_gettop(L);
  lua_newtable(L);
  int row = 0;
  for (const auto& c : objects.Census()) {
    lua_createtable(L, 0, 3);
    lua_pushstring(L, c.name.c_str());
    lua_setfield(L, -2, "class");
    lua_pushinteger(L, static_cast<lua_Integer>(c.alive));
    lua_setfield(L, -2, "alive");
    lua_pushinteger(L, static_cast<lua_Integer>(c.gone));
    lua_setfield(L, -2, "destroyed");
    lua_rawseti(L, -2, ++row);
  }
  lua_setfield(L, result, "classes");
  lua_newtable(L);
  const int gone = lua_gettop(L);
  GoneHandleSearch search(L, objects, gone);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  search.Visit(-1, "", 0);
  lua_pop(L, 1);
  lua_setfield(L, result, "destroyed");
  return 1;
}

}  // namespace tessera
