// Scripts pick a photo, show and scan a QR code, report analytics and share.

#include "engine/render/image_codec.h"
#include "lua/engine_bindings/engine_bindings.h"
#include "lua/tests/lua_test_fixture.h"
#include "media_fixture.h"
#include "platform/media/camera_texture.h"
#include "platform/media/media_lua.h"
#include "platform/media/photo_reader_manager.h"
#include "platform/media/qr_code_util.h"
#include "platform/media/sdk_calls.h"
#include "platform/native_messages.h"
#include "platform/platform_api.h"

namespace tessera {
namespace {

// Each test gets a Lua state with the engine and media bindings, and a scratch folder that scripts
// reach through the global dir.
class MediaLuaTest : public lua::testing::LuaTest {
 protected:
  void SetUp() override {
    // The scripts build engine.Vector2 values, so the engine bindings are needed beside the media
    // ones.
    lua::RegisterEngineBindings(state);
    RegisterMediaBindings(state);
    // The path goes into a Lua string literal unescaped, so it must not contain a quote or a
    // backslash.
    Run("dir = '" + dir.string() + "'");
  }
  ~MediaLuaTest() override { std::filesystem::remove_all(dir); }

  std::filesystem::path dir = media_test::Scratch("lua");
  engine::Engine engine;
};

TEST_F(MediaLuaTest, PhotoPickedOnTheDesktop) {
  media_test::WriteFile(dir / "pick.jpg", PhotoCodec::EncodeJpeg(media_test::Gradient(300, 200), 90));
  // The picture is chosen beforehand because both reader calls in the script answer before Run
  // returns.
  PhotoReaderManager::SetDesktopPicture((dir / "pick.jpg").string());
  Run(R"(
    got = {}
    PhotoReaderManager.MaxSize = 100
    local reader = PhotoReaderManager.Instance
    reader:ReadAndCompressPhoto(dir .. '/out.jpg', 50, 50, function(r) got[#got + 1] = r end)
    reader:PickImage(dir .. '/crop.jpg', true, engine.Vector2.New(10, 10), false, engine.Vector2.New(0, 0),
                     function(r) got[#got + 1] = r end)
  )");
  // Results reach Lua as numbers, in call order: 3 for the compressed photo, then 2 for the
  // cropped one.
  EXPECT_EQ(Eval("return table.concat(got, ',') .. ' ' .. PhotoReaderManager.MaxSize"), "3,2 100");
  int w = 0, h = 0;
  auto bytes = media_test::ReadFile(dir / "out.jpg");
  ASSERT_TRUE(engine::PeekImageSize(bytes, w, h));
  EXPECT_EQ(w, 50);
  // 300 × 200 has to fit into 50 × 50: the width sets the scale, and 200 * 50 / 300 = 33.3 ends as
  // 33.
  EXPECT_EQ(h, 33);
  bytes = media_test::ReadFile(dir / "crop.jpg");
  ASSERT_TRUE(engine::PeekImageSize(bytes, w, h));
  // The 10 × 10 in the script asks for a square, not for that size; the sides come from MaxSize,
  // which is 100.
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 100);
}

TEST_F(MediaLuaTest, QrCodeShownAndScanned) {
  Run("code = QRCodeUtil.Encode('room 7', 200, 200, 3)");
  EXPECT_EQ(Eval("return code.width .. 'x' .. code.height"), "200x200");
  auto* code = QRCodeUtil::SharedTexture();
  EXPECT_EQ(code, nullptr);  // no decode yet
  // The camera shows the code (saved by the test) to the scanner.
  Run("assert(QRCodeUtil.Decode(nil, 10, 10) == nil)");
  // Encoded again in C++, since the script's own code object stays inside Lua and the pixels are
  // needed here for the camera file.
  auto encoded = QRCodeUtil::Encode("room 7", 200, 200, ErrorCorrectionType::H);
  media_test::WriteFile(dir / "cam.png", engine::EncodePng({200, 200, {encoded->pixels().begin(), encoded->pixels().end()}}));
  CameraStandIn::Configure({{"Back", false, (dir / "cam.png").string()}});
  Run(R"(
    assert(CameraTextureHelper.HasCameraDevices)
    assert(CameraTextureHelper.CameraDevices[1].name == 'Back')
    assert(CameraTextureHelper.CameraDevices[1].isFrontFacing == false)
    cam = CameraTextureHelper.GetNewCameraTexture(0, 0, true, 0)
    cam:Play()
    result = QRCodeUtil.Decode(cam, 200, 200)
  )");
  // The script asked for no frame rate above zero, yet requestedFPS reads 30, so a default takes
  // over.
  EXPECT_EQ(Eval("return result.Text .. ' ' .. cam.deviceName .. ' ' .. cam.requestedFPS"), "room 7 Back 30");
}

TEST_F(MediaLuaTest, AnalyticsPushAndSharing) {
  PlatformAPI::Setup();
  // SetLevel runs with no account stored and so leaves no entry. The three event calls come first,
  // which fixes their places in the record.
  Run(R"(
    TalkingData.OnEvent('shop', {item = 'sword', count = 2})
    TalkingData.OnEvent('level', 'from', 'menu')
    TalkingData.OnEventStep('GameLauncher', 'ShowLoading')
    TalkingData.SetLevel(5)
    push = XinGeSdk.RegisterWithAccount('p1')
    shared = {}
    ShareSDKManager.InitShare(function(kind, data) shared[#shared + 1] = kind .. ':' .. data end)
    FBHelper.GetMyInfo(function(json) shared[#shared + 1] = json end)
  )");
  EXPECT_EQ(Eval("return push"), "null");
  NativeMessages::Send("PlatformAPI", "WeChatAuthSuccess", "code-1");
  // The message is expected in the callback only after the engine has run a frame.
  engine.Step(0.02f);
  // The message arrives as kind 1 with its text. Nothing else is in shared, so GetMyInfo has not
  // called its callback.
  EXPECT_EQ(Eval("return table.concat(shared, ' ') .. ' ' .. tostring(ShareSDKManager.initDone)"), "1:code-1 true");
  const auto& calls = SdkCalls::All();
  // An assert, not an expectation, because the indexing below would run past the end of a shorter
  // list.
  ASSERT_GE(calls.size(), 3u);
  // The bridge turned the number 2 into text, and sorting puts count before item however Lua
  // walked the table.
  EXPECT_EQ(calls[0], "TalkingData.OnEvent(shop, {count=2, item=sword})");
  EXPECT_EQ(calls[1], "TalkingData.OnEvent(level, {from=menu})");
  EXPECT_EQ(calls[2], "TalkingData.OnEvent(GameLauncher, {step=ShowLoading})");
  // A key without a value makes the bridge throw, and the exception's message comes back unchanged
  // as the script error.
  EXPECT_EQ(ErrorOf("TalkingData.OnEvent('x', 'only key')"), "invalid arguments to method: TalkingData.OnEvent");
}

}  // namespace
}  // namespace tessera
