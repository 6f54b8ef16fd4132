// Scripts using the data services through their published classes.

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "io/data_container.h"
#include "io/file_io.h"
#include "io/io_lua.h"
#include "io/md5_hashing.h"
#include "io/tests/io_test_support.h"
#include "lua/engine_bindings/engine_bindings.h"
#include "lua/tests/lua_test_fixture.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;

// Members are built in declaration order and destroyed in reverse, so dir must stay above engine,
// whose data folder lies inside it. At the end the engine goes first, then the log hook, then the
// folder on disk.
class IoLuaTest : public lua::testing::LuaTest {
 protected:
  void SetUp() override {
    // The component is registered under the string name that scripts later pass to AddComponent.
    engine.components().Register<DataContainer>("DataContainer");
    lua::RegisterEngineBindings(state);
    RegisterIoBindings(state);
    // The path is pasted into a single-quoted Lua literal, so it must hold no quote or backslash.
    // Scripts then build their paths from the global dir.
    Run("dir = '" + dir.path().string() + "'");
  }

  tessera::testing::ScratchFolder dir;
  tessera::testing::LogRecorder log;
  engine::Engine engine{engine::EngineConfig{.dataFolder = (dir / "data").string()}};
};

TEST_F(IoLuaTest, DigestsKeepTheirLetterCase) {
  // HashString gives lower-case digits, while HashBytes and HashFile give the same digest in upper
  // case.
  EXPECT_EQ(Eval("return MD5Hashing.HashString('abc')"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Eval("return MD5Hashing.HashBytes('abc')"), "900150983CD24FB0D6963F7D28E17F72");
  // C++ turns \\0 into \0, which Lua reads as one zero byte, so both calls receive the three bytes
  // a, 0, b.
  EXPECT_EQ(Eval("return MD5Hashing.HashBytes('a\\0b') == MD5Hashing.HashString('a\\0b'):upper()"), "true");
  // With two arguments the encoding comes first. The expected value comes from the C++ call, so
  // this checks the binding and not a fixed digest.
  EXPECT_EQ(Eval("return MD5Hashing.HashString('GBK', '中')"), MD5Hashing::HashString("GBK", "中"));
  WriteFileBytes(dir / "f.bin", testing::Bytes("abc"));
  EXPECT_EQ(Eval("return MD5Hashing.HashFile(dir .. '/f.bin')"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(Eval("return MD5Hashing.HashFile(dir .. '/missing')"), "");
  EXPECT_EQ(ErrorOf("MD5Hashing.HashBytes()"), "invalid arguments to method: MD5Hashing.HashBytes");
}

TEST_F(IoLuaTest, ScriptsManageFilesAndFolders) {
  // The script creates neither c nor d, so Copy and Move have to make the target folders. Close
  // comes before Copy so that the text has reached the disk.
  Run(R"(
    IOHelper.CreateDirectory(dir .. '/a/b')
    local w = FileHandler.CreateText(dir .. '/a/b/note.txt')
    w:WriteText('line one\n')
    w:Close()
    IOHelper.Copy(dir .. '/a/b/note.txt', dir .. '/c/copy.txt')
    IOHelper.Move(dir .. '/c/copy.txt', dir .. '/d/moved.txt')
  )");
  EXPECT_EQ(Eval("return FileHandler.OpenText(dir .. '/d/moved.txt'):ReadText()"), "line one\n");
  EXPECT_EQ(Eval("return tostring(IOHelper.Exists(dir .. '/c/copy.txt')) .. tostring(IOHelper.Exists(nil))"),
            "falsefalse");
  // ClearDirectory empties the folder but keeps it, while Delete removes the folder itself with
  // its contents.
  Run("IOHelper.ClearDirectory(dir .. '/a') IOHelper.Delete(dir .. '/d')");
  EXPECT_TRUE(fs::is_empty(dir / "a"));
  EXPECT_FALSE(fs::exists(dir / "d"));
  // AppendText does not create a missing file; it returns nil, as OpenByte does for a nil path.
  EXPECT_EQ(Eval("return FileHandler.AppendText(dir .. '/none.txt') == nil and FileHandler.OpenByte(nil) == nil"),
            "true");
}

TEST_F(IoLuaTest, ByteStreamsCarryExactBytes) {
  // In the raw string Lua itself decodes \0 and \255, so four bytes are written and WriteByte adds
  // the fifth.
  Run(R"(
    local w = FileHandler.CreateByte(dir .. '/bin/data.bin')
    FileHandler.WriteStringToByte(w, 'a\0b\255')
    w:WriteByte('!')
    w:Close()
    local z = FileHandler.CreateByte(dir .. '/bin/text.jz')
    z:WriteCompressText('压缩')
    z:Close()
  )");
  EXPECT_EQ(ReadFileBytes(dir / "bin/data.bin"), (std::vector<uint8_t>{'a', 0, 'b', 255, '!'}));
  // Lua counts from 1, so s:byte(4) is the 255 that follows a, 0 and b.
  EXPECT_EQ(Eval("local s = FileHandler.ReadByteToString(FileHandler.OpenByte(dir .. '/bin/data.bin'))"
                 " return #s .. ':' .. s:byte(4)"),
            "5:255");
  EXPECT_EQ(Eval("return FileHandler.OpenByte(dir .. '/bin/text.jz'):ReadCompressText()"), "压缩");
  EXPECT_EQ(Eval("return FileHandler.OpenText(dir .. '/bin/data.bin'):ReadByte()"), "nil");
  // A damaged compressed file is a Lua error, not a crash.
  EXPECT_NE(ErrorOf("FileHandler.OpenByte(dir .. '/bin/data.bin'):ReadCompressText()").find("Uncompress error"),
            std::string::npos);
  EXPECT_EQ(ErrorOf("FileHandler.CreateByte(dir .. '/bin/data.bin'):WriteByte(5, 6)"),
            "invalid arguments to method: FileHandler.WriteByte");
}

TEST_F(IoLuaTest, DataContainerFieldsAreReadAndWritten) {
  // The names are globals because the later Eval calls run as separate chunks and could not see
  // locals.
  Run(R"(
    holder = engine.SceneObject.New('Holder')
    target = engine.SceneObject.New('Target')
    data = holder:AddComponent('DataContainer')
    data.floatValue = 2.5
    data.sceneObjectValue = target
  )");
  EXPECT_EQ(Eval("return data.floatValue"), "2.5");
  // rawequal skips any __eq metamethod, so the field has to give back the very same Lua value and
  // not a second wrapper.
  EXPECT_EQ(Eval("return rawequal(data.sceneObjectValue, target)"), "true");
  Run("engine.Object.Destroy(target)");
  engine.Step(0.1f);
  // The script did not clear the field; it reads as nil because its target was destroyed.
  EXPECT_EQ(Eval("return data.sceneObjectValue"), "nil");
}

}  // namespace
}  // namespace tessera
