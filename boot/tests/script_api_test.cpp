// The script API reference and the editor stubs are the bindings written
// out: they cover every published name, they are current, the stubs parse,
// and the sample scripts use no global the stubs do not declare.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "boot/bindings/framework_bindings.h"
#include "boot/bindings/script_api.h"
#include "lua/lua_state.h"
#include "lua/modules/pb/pb_lua.h"
#include "testing/run_command.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The string keys of the registry table `ref`.
std::vector<std::string> KeysOf(lua_State* L, int ref) {
  std::vector<std::string> keys;
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING && !std::string_view(lua_tostring(L, -2)).starts_with("__")) {
      keys.push_back(lua_tostring(L, -2));
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return keys;
}

TEST(ScriptApiTest, EveryPublishedNameIsDocumented) {
  const ScriptApiDocs docs = DescribeScriptApi();
  const std::set<std::string> documented(docs.names.begin(), docs.names.end());
  lua::LuaState state;
  state.OpenNativeModules(luaopen_pb);
  RegisterFrameworkBindings(state);
  size_t checked = 0;
  for (const lua::ClassInfo* cls : state.classes().Classes()) {
    EXPECT_TRUE(documented.contains(cls->path)) << cls->path;
    for (int ref : {cls->classTableRef, cls->propsRef, cls->staticPropsRef}) {
      for (const std::string& key : KeysOf(state.L(), ref)) {
        // A derived class's tables hold copies of its base's members; those are documented on the base.
        bool found = false;
        for (const lua::ClassInfo* owner = cls; owner && !found; owner = owner->base) {
          found = documented.contains(owner->path + "." + key);
        }
        EXPECT_TRUE(found) << cls->path << "." << key;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 0u);
  for (const char* name : {"Utils.NewGuid", "Utils.IsObjectExist", "engine.SceneObject.Find", "pb"}) {
    EXPECT_TRUE(documented.contains(name)) << name;
  }
}

TEST(ScriptApiTest, EveryPublishedNameHasADescription) {
  const ScriptApiDocs docs = DescribeScriptApi();
  EXPECT_TRUE(docs.undescribed.empty())
      << "add a line for each to boot/bindings/script_api_descriptions.cpp: "
      << ::testing::PrintToString(docs.undescribed);
  EXPECT_TRUE(docs.staleDescriptions.empty())
      << "no longer published, remove from boot/bindings/script_api_descriptions.cpp: "
      << ::testing::PrintToString(docs.staleDescriptions);
}

TEST(ScriptApiTest, TheCheckedInReferenceAndStubsAreCurrent) {
  const ScriptApiDocs docs = DescribeScriptApi();
  const fs::path root = TESSERA_SOURCE_DIR;
  EXPECT_TRUE(docs.markdown == ReadText(root / "docs/script-api.md"))
      << "docs/script-api.md is stale: run tessera-pack api --markdown docs/script-api.md --stubs samples/.luals";
  EXPECT_TRUE(docs.stubs == ReadText(root / "samples/.luals/tessera.lua"))
      << "samples/.luals/tessera.lua is stale: run tessera-pack api --markdown docs/script-api.md --stubs samples/.luals";
}

TEST(ScriptApiTest, TheStubsParseAndTheSampleScriptsUseOnlyDeclaredGlobals) {
  const ScriptApiDocs docs = DescribeScriptApi();
  lua::LuaState state;
  lua_State* L = state.L();
  const int loaded = luaL_loadbuffer(L, docs.stubs.data(), docs.stubs.size(), "=tessera.lua");
  EXPECT_EQ(loaded, 0) << (loaded ? lua_tostring(L, -1) : "");
  lua_settop(L, 0);

  std::string globals;
  for (const std::string& name : docs.globals) globals += " " + name;
  const auto run = testing::RunCommand("luacheck --no-config --std luajit --no-max-line-length --no-color --globals" +
                                       globals + " cjson -- " + (fs::path(TESSERA_SOURCE_DIR) / "samples/scripts").string());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(run.Has("0 warnings / 0 errors")) << run.output;
}

}  // namespace
}  // namespace tessera
