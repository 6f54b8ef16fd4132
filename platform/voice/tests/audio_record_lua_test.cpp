// A script records a voice message, saves it and plays it back.

#include "lua/engine_bindings/engine_bindings.h"
#include "lua/tests/lua_test_fixture.h"
#include "platform/voice/audio_record.h"
#include "platform/voice/audio_record_lua.h"
#include "voice_fixture.h"

namespace tessera {
namespace {

class AudioRecordLuaTest : public lua::testing::LuaTest {
 protected:
  // Both bindings and the instance must exist before a script runs; `dir` then gives scripts the
  // absolute folder that SaveToAmr needs, while SaveToWav takes a name inside it.
  void SetUp() override {
    lua::RegisterEngineBindings(state);
    RegisterAudioRecord(state);
    AudioRecord::CreateInsatnce();
    Run("dir = '" + voice.root.string() + "'");
  }
  // Built before SetUp runs, so its engine and folder are ready there.
  voice_test::VoiceWorld voice;
};

TEST_F(AudioRecordLuaTest, ScriptsRecordSaveAndPlay) {
  Run("rec = AudioRecord.Instance assert(rec:StartRecord(1, 5) == 0)");
  // Six steps of 0.25 s record 1.5 s, which is above the minimum of 1 s and below the maximum of 5
  // s.
  for (int i = 0; i < 6; ++i) voice.engine.Step(0.25f);
  EXPECT_EQ(Eval("return rec:GetRecordVolume(400) > 0.01"), "true");
  Run(R"(
    assert(rec:EndRecord() == 0)
    assert(rec:SaveToAmr(dir .. '/m.amr'))
    assert(rec:SaveToWav('m.wav'))
    code, clip = rec:GetClipAmr(dir .. '/m.amr')
  )");
  EXPECT_EQ(Eval("return code"), "0");
  // 1.5 s at 8 kHz is 12,000 samples, exactly 75 frames of 160, so the AMR round trip drops
  // nothing.
  EXPECT_EQ(Eval("return clip.name .. ' ' .. clip.samples .. ' ' .. clip.frequency .. ' ' .. clip.channels"),
            "audio 12000 8000 1");
  EXPECT_EQ(Eval("local c, x = rec:GetClipAmr('') return tostring(c) .. tostring(x)"), "1nil");
  EXPECT_EQ(Eval("return rec:PlayAmr(dir .. '/m.amr')"), "0");
  EXPECT_EQ(Eval("return engine.SceneObject.Find('amr audio') ~= nil"), "true");
  // One argument is missing, so the binding raises the error itself.
  EXPECT_EQ(ErrorOf("rec:StartRecord(1)"), "invalid arguments to method: AudioRecord.StartRecord");
  // A file that cannot be written reaches the script as an error.
  EXPECT_NE(ErrorOf("rec:SaveToAmr(dir .. '/m.amr/inside')").find("Could not write"), std::string::npos);
}

}  // namespace
}  // namespace tessera
