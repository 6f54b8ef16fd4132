#include "boot/utils/leak_census.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_set>

#include "lua/lua_api.h"
#include "lua/lua_state.h"
#include "lua/state_core.h"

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
// the tables and closures reachable from a starting value.
class GoneHandleSearch {
 public:
  GoneHandleSearch(lua_State* L, lua::ObjectTable& objects, std::vector<LeakCensus::GoneHandle>& out)
      : L_(L), objects_(objects), out_(out) {}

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
    out_.push_back({cls->name, path});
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
  std::vector<LeakCensus::GoneHandle>& out_;
  std::unordered_set<const void*> seen_;
  std::size_t visits_ = 0;
};

// Where the function on top of the stack is defined: "game/menu.lua:12".
std::string SourceOf(lua_State* L) {
  lua_Debug ar;
  lua_pushvalue(L, -1);
  lua_getinfo(L, ">S", &ar);
  if (ar.what != nullptr && std::string(ar.what) == "C") return "[C]";
  const std::string file = ar.source != nullptr && ar.source[0] == '@' ? ar.source + 1 : ar.short_src;
  return file + ":" + std::to_string(ar.linedefined);
}

void PushString(lua_State* L, const std::string& text, const char* field) {
  lua_pushlstring(L, text.data(), text.size());
  lua_setfield(L, -2, field);
}

}  // namespace

LeakCensus TakeLeakCensus(lua::LuaState& state) {
  lua_State* L = state.L();
  LeakCensus census;
  for (const auto& c : state.objects().Census()) census.classes.push_back({c.name, c.alive, c.gone});
  GoneHandleSearch search(L, state.objects(), census.destroyed);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  search.Visit(-1, "", 0);
  lua_pop(L, 1);
  auto holders = state.core()->Holders();
  std::sort(holders.begin(), holders.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [ref, holder] : holders) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (lua_isfunction(L, -1)) {
      LeakCensus::HeldFunction held{holder.ownerClass, holder.ownerName, holder.event, SourceOf(L),
                                    holder.ownerGone(), ""};
      held.text = holder.Describe() + " → " + held.source;
      search.Visit(-1, held.text, 1);
      census.callbacks.push_back(std::move(held));
    }
    lua_pop(L, 1);
  }
  return census;
}

int PushLeakCensus(lua_State* L) {
  const LeakCensus census = TakeLeakCensus(lua::LuaState::From(L));
  lua_createtable(L, 0, 3);
  lua_createtable(L, static_cast<int>(census.classes.size()), 0);
  int row = 0;
  for (const auto& c : census.classes) {
    lua_createtable(L, 0, 3);
    PushString(L, c.name, "class");
    lua_pushinteger(L, static_cast<lua_Integer>(c.alive));
    lua_setfield(L, -2, "alive");
    lua_pushinteger(L, static_cast<lua_Integer>(c.destroyed));
    lua_setfield(L, -2, "destroyed");
    lua_rawseti(L, -2, ++row);
  }
  lua_setfield(L, -2, "classes");
  lua_createtable(L, static_cast<int>(census.destroyed.size()), 0);
  row = 0;
  for (const auto& d : census.destroyed) {
    lua_createtable(L, 0, 2);
    PushString(L, d.className, "class");
    PushString(L, d.path, "path");
    lua_rawseti(L, -2, ++row);
  }
  lua_setfield(L, -2, "destroyed");
  lua_createtable(L, static_cast<int>(census.callbacks.size()), 0);
  row = 0;
  for (const auto& f : census.callbacks) {
    lua_createtable(L, 0, 6);
    PushString(L, f.ownerClass, "class");
    PushString(L, f.ownerName, "object");
    PushString(L, f.event, "event");
    PushString(L, f.source, "source");
    lua_pushboolean(L, f.ownerDestroyed);
    lua_setfield(L, -2, "destroyed");
    PushString(L, f.text, "text");
    lua_rawseti(L, -2, ++row);
  }
  lua_setfield(L, -2, "callbacks");
  return 1;
}

}  // namespace tessera
