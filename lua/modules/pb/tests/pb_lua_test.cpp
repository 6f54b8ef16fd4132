// Runs the pb module's Lua-level tests (pb_test.lua) in a real Lua state.
// The scripts compare the module with the real protoc: `protoc_encode(type,
// text)` and `protoc_decode(type, bytes)` run protoc's --encode/--decode on
// the test schema.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "lua/modules/pb/lua_headers.h"
#include "lua/modules/pb/pb_lua.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so callers that need content must check
// for it.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A scratch folder for protoc's input and output, removed at exit.
struct ScratchDir {
  // The process id keeps test processes running at the same time out of each other's files.
  fs::path path = fs::temp_directory_path() / ("tessera_pb_test_" + std::to_string(::getpid()));
  ScratchDir() { fs::create_directories(path); }
  ~ScratchDir() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing, which matters inside a destructor.
    fs::remove_all(path, ignored);
  }
};

// The folder is created on the first call and shared by later calls in the process.
fs::path WorkDir() {
  static const ScratchDir dir;
  return dir.path;
}

// Runs protoc --<mode>=<type> on `input`; the output or a failure message.
bool RunProtoc(const char* mode, const std::string& type, const std::string& input, std::string& output) {
  const fs::path in = WorkDir() / "in.bin";
  const fs::path out = WorkDir() / "out.bin";
  const fs::path err = WorkDir() / "err.txt";
  // The temporary stream is closed at the end of this statement, so the input is fully written
  // before protoc reads it.
  std::ofstream(in, std::ios::binary) << input;
  // Both schema files are named so that `type` can come from either. Output and error text go to
  // separate files, which keeps diagnostics out of the compared bytes.
  const std::string command = std::string("'") + TESSERA_PROTOC + "' --" + mode + "=" + type + " -I'" +
                              PB_TEST_SCHEMA_DIR + "' pb_test.proto legacy.proto < '" + in.string() + "' > '" +
                              out.string() + "' 2> '" + err.string() + "'";
  if (std::system(command.c_str()) != 0) {
    output = "protoc --" + std::string(mode) + "=" + type + " failed: " + ReadFile(err);
    return false;
  }
  output = ReadFile(out);
  return true;
}

// Shared body of the two script functions. The pushed string is the result on success and the
// error value on failure, where lua_error raises whatever is on top of the stack.
int ProtocCall(lua_State* L, const char* mode) {
  const std::string type = luaL_checkstring(L, 1);
  std::size_t size = 0;
  const char* input = luaL_checklstring(L, 2, &size);
  std::string output;
  const bool ok = RunProtoc(mode, type, std::string(input, size), output);
  lua_pushlstring(L, output.data(), output.size());
  if (!ok) lua_error(L);
  return 1;
}

int ProtocEncode(lua_State* L) { return ProtocCall(L, "encode"); }
int ProtocDecode(lua_State* L) { return ProtocCall(L, "decode"); }

// Gives each test a fresh Lua state, and with it a separate type registry, so types loaded by one
// test are not visible to another. SetUp leaves the script's table of functions in the global
// TESTS, and RunLua calls one of them by name.
class PbLuaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    lua_pushcfunction(L, luaopen_pb);
    // The protected call turns an error while opening the module into a test failure instead of a
    // Lua panic.
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    // The returned table can be dropped because luaL_register also stored it as the global `pb`.
    lua_pop(L, 1);
    lua_register(L, "protoc_encode", ProtocEncode);
    lua_register(L, "protoc_decode", ProtocDecode);
    // The globals and protoc functions are set before the script is run, so its top-level code can
    // already use them.
    SetGlobalBytes("DESCRIPTOR", fs::path(PB_TEST_GENERATED_DIR) / "pb_test.desc");
    SetGlobalBytes("DESCRIPTOR_WITHOUT_IMPORTS", fs::path(PB_TEST_GENERATED_DIR) / "pb_test_only.desc");
    SetGlobalBytes("DESCRIPTOR_LEGACY", fs::path(PB_TEST_GENERATED_DIR) / "legacy.desc");
    const std::string script = std::string(TESSERA_SOURCE_DIR) + "/lua/modules/pb/tests/pb_test.lua";
    ASSERT_EQ(luaL_loadfile(L, script.c_str()), 0) << lua_tostring(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
    ASSERT_TRUE(lua_istable(L, -1));
    lua_setglobal(L, "TESTS");
    // The empty stack is the baseline that RunLua checks against after each test.
    ASSERT_EQ(lua_gettop(L), 0);
  }

  void TearDown() override {
    // TearDown also runs after a failed SetUp, when L may still be null. Closing the state
    // collects the module's userdata, which runs its __gc.
    if (L != nullptr) lua_close(L);
  }

  void SetGlobalBytes(const char* name, const fs::path& path) {
    const std::string bytes = ReadFile(path);
    // Catches a missing descriptor file here, since ReadFile returns nothing for it, and not later
    // as a confusing load error.
    ASSERT_FALSE(bytes.empty()) << path;
    lua_pushlstring(L, bytes.data(), bytes.size());
    lua_setglobal(L, name);
  }

  // Runs TESTS[name]() and checks the Lua stack is left as it was.
  void RunLua(const char* name) {
    lua_getglobal(L, "TESTS");
    lua_getfield(L, -1, name);
    ASSERT_TRUE(lua_isfunction(L, -1)) << "no Lua test " << name;
    // On failure pcall leaves the error message above TESTS, so it takes one more pop than success
    // does.
    if (lua_pcall(L, 0, 0, 0) != 0) {
      ADD_FAILURE() << lua_tostring(L, -1);
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    EXPECT_EQ(lua_gettop(L), 0);
  }

  lua_State* L = nullptr;
};

// Each name passed to RunLua is a key of TESTS; a function added to the script runs only once it
// has a line here.
TEST_F(PbLuaTest, LoadsDescriptorSets) { RunLua("load"); }
TEST_F(PbLuaTest, ScalarsMatchProtoc) { RunLua("scalars"); }
TEST_F(PbLuaTest, SixtyFourBitPrecision) { RunLua("precision"); }
TEST_F(PbLuaTest, RepeatedPackedAndUnpacked) { RunLua("repeated"); }
TEST_F(PbLuaTest, MapsMatchProtoc) { RunLua("maps"); }
TEST_F(PbLuaTest, Oneofs) { RunLua("oneof"); }
TEST_F(PbLuaTest, NestedMessagesAndMerging) { RunLua("nested"); }
TEST_F(PbLuaTest, Proto2DefaultsAndPresence) { RunLua("proto2"); }
TEST_F(PbLuaTest, UnknownFieldsAreSkipped) { RunLua("unknown"); }
TEST_F(PbLuaTest, EncodeErrorsNameTheField) { RunLua("encode_errors"); }
TEST_F(PbLuaTest, MalformedInputRaises) { RunLua("malformed"); }
TEST_F(PbLuaTest, Introspection) { RunLua("introspection"); }
TEST_F(PbLuaTest, CompiledCodecsMatchTheWalker) { RunLua("compiled_codecs_match_the_walker"); }

// Inputs the fuzzer found or was seeded with: each decodes or raises a Lua
// error, under the sanitizers.
TEST_F(PbLuaTest, FuzzCorpusDecodesOrRaises) {
  const fs::path corpus = fs::path(TESSERA_SOURCE_DIR) / "fuzz/corpus/pb_decode";
  ASSERT_TRUE(fs::is_directory(corpus));
  lua_getglobal(L, "TESTS");
  lua_getfield(L, -1, "decode_any");
  // Leaves just the function, at index 1, for the loop to copy.
  lua_remove(L, -2);
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = ReadFile(entry.path());
    // lua_pcall consumes the function it calls, so a copy is pushed for each file.
    lua_pushvalue(L, -1);
    lua_pushlstring(L, bytes.data(), bytes.size());
    // Expects success even for malformed input, so decode_any has to catch the decode error
    // itself. EXPECT lets the remaining files run after a failure.
    EXPECT_EQ(lua_pcall(L, 1, 0, 0), 0) << entry.path() << ": " << lua_tostring(L, -1);
    // Drops the error message, if there is one, and keeps the function for the next file.
    lua_settop(L, 1);
    ++files;
  }
  lua_pop(L, 1);
  // Without this an empty corpus folder would pass unnoticed.
  EXPECT_GT(files, 0);
}

}  // namespace
