#include "boot/bindings/script_api.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include "boot/bindings/framework_bindings.h"
#include "boot/bindings/script_api_descriptions.h"
#include "lua/lua_state.h"
#include "lua/modules/pb/pb_lua.h"

namespace tessera {
namespace {

using lua::ClassInfo;
using lua::MemberDoc;
using lua::TypeDoc;

// Lua's own libraries and the third-party cjson: documented elsewhere.
const std::set<std::string, std::less<>> kForeignGlobals = {
    "_G", "string", "table", "math", "io", "os", "coroutine", "debug", "package", "jit", "bit", "ffi", "cjson"};

struct Entry {
  std::string name;
  std::string kind;  // "constructor", "method", "static", "property", "field", "constant", "function"
  std::vector<std::string> params;  // Lua language server types
  std::vector<std::string> results;
  bool variadic = false;
  bool writable = false;
  std::string description;
};

struct Section {
  std::string path;  // "engine.SceneObject", "Utils"
  std::string base;  // the base class's path, for classes
  bool isClass = false;
  std::vector<Entry> entries;
  std::string description;
};

class Describer {
 public:
  explicit Describer(lua::LuaState& state) : state_(state), L(state.L()) {
    for (const ClassInfo* cls : state.classes().Classes()) byType_[cls->type] = cls;
  }

  std::string TypeName(const TypeDoc& type) const {
    std::string name = type.lua;
    if (type.cls != typeid(void)) {
      auto it = byType_.find(type.cls);
      name = it != byType_.end() ? it->second->path : "table";
    }
    if (type.array) name += "[]";
    if (type.optional) name += "?";
    return name;
  }

  std::vector<Section> Describe() {
    std::vector<Section> sections;
    std::vector<const ClassInfo*> classes = state_.classes().Classes();
    std::sort(classes.begin(), classes.end(), [](auto* a, auto* b) { return a->path < b->path; });
    for (const ClassInfo* cls : classes) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, cls->classTableRef);
      classTables_.insert(lua_topointer(L, -1));
      lua_pop(L, 1);
    }
    for (const ClassInfo* cls : classes) sections.push_back(DescribeClass(*cls));
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    DescribeTables("", sections);
    lua_pop(L, 1);
    std::sort(sections.begin(), sections.end(), [](const Section& a, const Section& b) { return a.path < b.path; });
    return sections;
  }

 private:
  Section DescribeClass(const ClassInfo& cls) {
    Section section{cls.path, cls.base ? cls.base->path : "", true, {}};
    std::set<std::string> seen;
    for (const MemberDoc& doc : cls.docs) {
      if (!seen.insert(doc.name).second) continue;
      Entry entry{doc.name, KindName(doc), {}, {}, !doc.typed, doc.writable};
      for (const TypeDoc& p : doc.params) entry.params.push_back(TypeName(p));
      for (const TypeDoc& r : doc.results) entry.results.push_back(TypeName(r));
      if (doc.kind == MemberDoc::Kind::Constructor) entry.results = {cls.path};
      section.entries.push_back(std::move(entry));
    }
    // Values stored straight in the class table (constants, raw additions).
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls.classTableRef);
    for (Entry& entry : RawEntries(-1)) {
      if (seen.insert(entry.name).second && !InheritedFrom(cls, entry.name)) section.entries.push_back(std::move(entry));
    }
    lua_pop(L, 1);
    return section;
  }

  bool InheritedFrom(const ClassInfo& cls, const std::string& name) const {
    for (const ClassInfo* base = cls.base; base; base = base->base) {
      for (const MemberDoc& doc : base->docs) {
        if (doc.name == name) return true;
      }
    }
    return false;
  }

  static std::string KindName(const MemberDoc& doc) {
    switch (doc.kind) {
      case MemberDoc::Kind::Constructor: return "constructor";
      case MemberDoc::Kind::Method: return "method";
      case MemberDoc::Kind::Static: return "static";
      case MemberDoc::Kind::Property: return doc.writable ? "field" : "property";
      case MemberDoc::Kind::StaticProperty: return doc.writable ? "static field" : "static property";
      case MemberDoc::Kind::Raw: return "function";
    }
    return "function";
  }

  // The string-keyed functions and plain values of the table at `index`.
  std::vector<Entry> RawEntries(int index) {
    std::vector<Entry> entries;
    const int table = lua_gettop(L) + index + 1;
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
      if (lua_type(L, -2) == LUA_TSTRING) {
        const std::string name = lua_tostring(L, -2);
        const int type = lua_type(L, -1);
        if (name.starts_with("__")) {
          // metamethods and the binding's own bookkeeping
        } else if (type == LUA_TFUNCTION) {
          entries.push_back({name, "function", {}, {}, true, false});
        } else if (type == LUA_TNUMBER || type == LUA_TSTRING || type == LUA_TBOOLEAN) {
          entries.push_back({name, "constant", {}, {type == LUA_TNUMBER ? "number" : lua_typename(L, type)}});
        }
      }
      lua_pop(L, 1);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
  }

  // Plain tables (not classes) under the table at the top, by dotted path.
  void DescribeTables(const std::string& prefix, std::vector<Section>& sections) {
    const int table = lua_gettop(L);
    std::vector<std::string> keys;
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
      if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TTABLE) keys.push_back(lua_tostring(L, -2));
      lua_pop(L, 1);
    }
    std::sort(keys.begin(), keys.end());
    for (const std::string& key : keys) {
      if (prefix.empty() && kForeignGlobals.contains(key)) continue;
      lua_getfield(L, table, key.c_str());
      const void* pointer = lua_topointer(L, -1);
      if (!classTables_.contains(pointer) && visited_.insert(pointer).second) {
        const std::string path = prefix.empty() ? key : prefix + "." + key;
        Section section{path, "", false, RawEntries(-1)};
        if (prefix.empty()) topTables_.insert(key);
        if (!section.entries.empty()) sections.push_back(std::move(section));
        DescribeTables(path, sections);
      }
      lua_pop(L, 1);
    }
  }

 public:
  std::set<std::string> topTables_;

 private:
  lua::LuaState& state_;
  lua_State* L;
  std::unordered_map<std::type_index, const ClassInfo*> byType_;
  std::set<const void*> classTables_;
  std::set<const void*> visited_;
};

std::string Signature(const Entry& entry) {
  std::string args;
  if (entry.variadic) {
    args = "...";
  } else {
    for (size_t i = 0; i < entry.params.size(); ++i) args += (i ? ", " : "") + entry.params[i];
  }
  return args;
}

std::string Results(const Entry& entry) {
  if (entry.variadic && entry.results.empty()) return "any";
  std::string text;
  for (size_t i = 0; i < entry.results.size(); ++i) text += (i ? ", " : "") + entry.results[i];
  return text.empty() ? "—" : text;
}

bool IsCallable(const Entry& entry) {
  return entry.kind == "constructor" || entry.kind == "method" || entry.kind == "static" || entry.kind == "function";
}

std::string Markdown(const std::vector<Section>& sections) {
  std::string text =
      "# Script API\n\n"
      "Every class, member and table the framework publishes to scripts, as the binding layer registers them. "
      "Generated by `tessera-pack api --markdown docs/script-api.md --stubs samples/.luals`; a test fails when this "
      "file differs from what the bindings publish. The one-line descriptions come from "
      "`boot/bindings/script_api_descriptions.cpp`, and the same test fails for a published name without one.\n\n"
      "Types are the Lua language server's: `integer`, `number`, `string`, `boolean`, `function`, `table`, `any`, a "
      "published class by its path; `T?` may be nil (a trailing one may be left out), `T[]` is a sequence table. "
      "Functions marked `...` check their arguments themselves. Methods are called with `:` "
      "(`obj:Find(\"a\")`), statics and constructors with `.` (`engine.SceneObject.New(\"a\")`).\n\n"
      "A game's `main.lua` returns a table whose functions the host calls: `start()` once, `update(deltaTime)` "
      "every frame and `lateupdate()` after it.\n\n## Contents\n\n";
  for (const Section& section : sections) {
    text += fmt::format("- [{}](#{})\n", section.path,
                        [&] {
                          std::string anchor;
                          for (char c : section.path) {
                            if (c != '.') anchor += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                          }
                          return anchor;
                        }());
  }
  for (const Section& section : sections) {
    text += fmt::format("\n## {}\n\n", section.path);
    if (!section.description.empty()) text += section.description + "\n\n";
    if (section.isClass) {
      text += section.base.empty() ? "Class.\n\n" : fmt::format("Class, derived from `{}`.\n\n", section.base);
    } else {
      text += "Table.\n\n";
    }
    if (section.entries.empty()) {
      text += "No members of its own.\n";
      continue;
    }
    text += "| member | kind | arguments | results | description |\n|---|---|---|---|---|\n";
    for (const Entry& entry : section.entries) {
      const bool callable = IsCallable(entry);
      text += fmt::format("| `{}` | {} | {} | {} | {} |\n", entry.name, entry.kind,
                          callable ? "`" + Signature(entry) + "`" : "", "`" + Results(entry) + "`", entry.description);
    }
  }
  return text;
}

std::string LuaName(const std::string& path) {
  std::string name = path;
  std::replace(name.begin(), name.end(), '.', '_');
  return name;
}

// A description line for the language server, shown on hover.
std::string Comment(const std::string& description) {
  return description.empty() ? std::string() : "--- " + description + "\n";
}

std::string Stubs(const std::vector<Section>& sections, const std::set<std::string>& topTables) {
  std::string text =
      "---@meta\n-- Annotations of the script API for the Lua language server, generated by tessera-pack api.\n"
      "-- Do not edit: regenerate when the bindings change.\n\n";
  std::set<std::string> declared;
  auto declare = [&](const std::string& path) {
    // Parents of a dotted path first, as plain tables.
    for (size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', dot + 1)) {
      const std::string parent = path.substr(0, dot);
      if (declared.insert(parent).second) text += fmt::format("{} = {{}}\n", parent);
    }
    declared.insert(path);
  };
  for (const std::string& top : topTables) {
    if (declared.insert(top).second) text += fmt::format("{} = {{}}\n", top);
  }
  text += "\n";
  for (const Section& section : sections) {
    declare(section.path);
    const std::string local = LuaName(section.path);
    text += Comment(section.description);
    if (section.isClass) {
      text += fmt::format("---@class {}{}\n", section.path, section.base.empty() ? "" : " : " + section.base);
      for (const Entry& entry : section.entries) {
        if (IsCallable(entry)) continue;
        text += fmt::format("---@field {} {}{}\n", entry.name, Results(entry) == "—" ? "any" : Results(entry),
                            entry.description.empty() ? "" : " " + entry.description);
      }
    }
    text += fmt::format("local {} = {{}}\n{} = {}\n", local, section.path, local);
    for (const Entry& entry : section.entries) {
      if (!IsCallable(entry)) {
        if (!section.isClass) {
          text += Comment(entry.description);
          text += fmt::format("---@type {}\n{}.{} = nil\n", Results(entry), local, entry.name);
        }
        continue;
      }
      text += Comment(entry.description);
      std::string args;
      if (entry.variadic) {
        text += "---@param ... any\n";
        args = "...";
      } else {
        for (size_t i = 0; i < entry.params.size(); ++i) {
          text += fmt::format("---@param a{} {}\n", i + 1, entry.params[i]);
          args += (i ? ", a" : "a") + std::to_string(i + 1);
        }
      }
      if (entry.variadic && entry.results.empty()) {
        text += "---@return any ...\n";
      } else {
        for (const std::string& result : entry.results) text += fmt::format("---@return {}\n", result);
      }
      text += fmt::format("function {}{}{}({}) end\n", local, entry.kind == "method" ? ":" : ".", entry.name, args);
    }
    text += "\n";
  }
  return text;
}

}  // namespace

ScriptApiDocs DescribeScriptApi() {
  lua::LuaState state;
  state.OpenNativeModules(luaopen_pb);
  RegisterFrameworkBindings(state);
  Describer describer(state);
  std::vector<Section> sections = describer.Describe();
  ScriptApiDocs docs;
  std::set<std::string, std::less<>> published;
  auto describe = [&](const std::string& name, std::string& description) {
    published.insert(name);
    description = std::string(ScriptApiDescription(name));
    if (description.empty()) docs.undescribed.push_back(name);
  };
  for (Section& section : sections) {
    describe(section.path, section.description);
    for (Entry& entry : section.entries) describe(section.path + "." + entry.name, entry.description);
  }
  for (std::string_view name : DescribedScriptApiNames()) {
    if (!published.contains(name)) docs.staleDescriptions.emplace_back(name);
  }
  docs.markdown = Markdown(sections);
  docs.stubs = Stubs(sections, describer.topTables_);
  for (const Section& section : sections) {
    docs.names.push_back(section.path);
    for (const Entry& entry : section.entries) docs.names.push_back(section.path + "." + entry.name);
  }
  std::set<std::string> globals = describer.topTables_;
  for (const Section& section : sections) globals.insert(section.path.substr(0, section.path.find('.')));
  docs.globals.assign(globals.begin(), globals.end());
  return docs;
}

}  // namespace tessera
