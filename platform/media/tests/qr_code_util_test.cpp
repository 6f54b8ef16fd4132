#include "platform/media/qr_code_util.h"

#include <cstring>

#include "media_fixture.h"
#include "platform/media/camera_texture.h"
#include "platform/media/camera_texture_helper.h"

using namespace tessera;
using namespace tessera::media_test;

namespace {

class QRCodeTest : public ::testing::Test {
 protected:
  ~QRCodeTest() override { std::filesystem::remove_all(dir); }

  // A 640 × 480 grey camera picture with `code` pasted at its centre.
  engine::DecodedImage CameraPicture(const engine::Texture2D* code) {
    engine::DecodedImage picture{640, 480, std::vector<uint8_t>(640 * 480 * 4, 160)};
    if (!code) return picture;
    auto pixels = code->pixels();
    // A 256-pixel code lands at left 192 and bottom 112, covering columns 192 to 447 and rows 112
    // to 367. The code must fit inside 640 × 480, because the copy below checks no bounds.
    const int left = 320 - code->width() / 2, bottom = 240 - code->height() / 2;
    for (int y = 0; y < code->height(); ++y)
      std::memcpy(picture.pixels.data() + (size_t(bottom + y) * 640 + size_t(left)) * 4,
                  pixels.data() + size_t(y) * size_t(code->width()) * 4, size_t(code->width()) * 4);
    return picture;
  }
  void SavePicture(const std::filesystem::path& path, const engine::DecodedImage& image) {
    WriteFile(path, engine::EncodePng(image));
  }

  std::filesystem::path dir = Scratch("qr");
  tessera::testing::LogCapture log;
  engine::Engine engine;
};

TEST_F(QRCodeTest, EncodedCodesReadBackFromTheCameraCentre) {
  auto code = QRCodeUtil::Encode("https://example.com/invite?code=QUILL-42", 256, 256, ErrorCorrectionType::H);
  ASSERT_TRUE(code);
  EXPECT_EQ(code->width(), 256);
  EXPECT_EQ(code->height(), 256);
  auto small = QRCodeUtil::Encode("hi", 100);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width(), 100);
  EXPECT_FALSE(QRCodeUtil::Encode("x", 0));

  std::filesystem::create_directories(dir / "frames");
  SavePicture(dir / "frames/1.png", CameraPicture(nullptr));
  SavePicture(dir / "frames/2.png", CameraPicture(code.get()));
  CameraStandIn::Configure({{"Front", true, (dir / "frames/1.png").string()}, {"Back", false, (dir / "frames").string()}});
  ASSERT_TRUE(CameraTextureHelper::HasCameraDevices());
  auto camera = CameraTextureHelper::GetNewCameraTexture(0, 0, true, 2);
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->deviceName(), "Back");
  EXPECT_FALSE(camera->isPlaying());
  camera->Play();
  EXPECT_EQ(camera->width(), 640);

  // The first frame has no code: nothing, and nothing logged.
  EXPECT_FALSE(QRCodeUtil::Decode(camera.get(), 300, 300));
  EXPECT_EQ(log.Errors().size(), 0u);
  engine.Step(0.5f);  // 2 frames per second: the next picture
  auto found = QRCodeUtil::Decode(camera.get(), 300, 300);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Text, "https://example.com/invite?code=QUILL-42");
  EXPECT_EQ(found->BarcodeFormat, "QRCode");
  EXPECT_EQ(QRCodeUtil::SharedTexture()->width(), 300);
  // A crop smaller than the code misses it.
  EXPECT_FALSE(QRCodeUtil::Decode(camera.get(), 100, 100));
  EXPECT_FALSE(QRCodeUtil::Decode(nullptr, 300, 300));
  // 641 is one column more than the picture has, so no such crop exists.
  EXPECT_FALSE(QRCodeUtil::Decode(camera.get(), 641, 300));
}

TEST_F(QRCodeTest, DecodeCutsTheCentreRegionIntoOneSharedTexture) {
  engine::Texture2D picture(640, 480);
  picture.Assign(Gradient(640, 480));
  // A gradient holds no code, so Decode fails, but the crop has been cut by then and stays in the
  // shared texture for the checks below.
  EXPECT_FALSE(QRCodeUtil::Decode(&picture, 200, 200));
  engine::Texture2D* shared = QRCodeUtil::SharedTexture();
  ASSERT_NE(shared, nullptr);
  ASSERT_EQ(shared->width(), 200);
  // Recovers the source position that the gradient stored in a pixel: red and green hold the low
  // eight bits of x and y, and blue holds the higher bits, x in its low half and y in its high
  // half. Column 419 is red 163 plus 1 × 256.
  auto at = [&](int x, int y) {
    auto p = shared->pixels().data() + (size_t(y) * 200 + size_t(x)) * 4;
    return std::make_pair(int(p[0]) | (p[2] & 15) << 8, int(p[1]) | (p[2] >> 4) << 8);
  };
  EXPECT_EQ(at(0, 0), std::make_pair(220, 140));  // columns 220 to 419, rows 140 to 339
  EXPECT_EQ(at(199, 199), std::make_pair(419, 339));
  EXPECT_FALSE(QRCodeUtil::Decode(&picture, 120, 80));
  EXPECT_EQ(QRCodeUtil::SharedTexture(), shared);  // reused, resized
  EXPECT_EQ(shared->width(), 120);
}

TEST_F(QRCodeTest, CameraChoice) {
  CameraStandIn::Configure({{"Selfie", true, dir.string()}});
  // The only device faces front, so asking for a back camera gives null, without an error in the
  // log.
  EXPECT_FALSE(CameraTextureHelper::GetNewCameraTexture(0, 0, true, 0));
  auto front = CameraTextureHelper::GetNewCameraTexture(320, 240, false, 0);
  ASSERT_TRUE(front);
  EXPECT_EQ(front->requestedFPS, 30.0f);
  EXPECT_EQ(front->requestedWidth, 320);
  EXPECT_THROW(front->Play(), std::runtime_error);  // an empty folder has no pictures
  // The device list is read once and kept.
  CameraStandIn::Configure({});
  EXPECT_TRUE(CameraTextureHelper::HasCameraDevices());
  EXPECT_EQ(CameraTextureHelper::CameraDevices()[0].name, "Selfie");
  // The kept list still offers "Selfie", so the choice succeeds and only opening it fails, which
  // accounts for the single error.
  EXPECT_FALSE(CameraTextureHelper::GetNewCameraTexture(0, 0, false, 15));  // the device is gone: logged, null
  EXPECT_EQ(log.Errors().size(), 1u);
}

}  // namespace
