/*
 * Checks how a photo request ends on desktop, editor, Windows player, iOS and Android engines. The
 * fixture starts an engine for a chosen platform over a scratch folder, and requests append their
 * results to one list that the tests compare. Written pictures are read back for their size, or
 * their absence is checked. The desktop tests take pictures from disk, the iOS test plays the
 * native picker by delivering messages, and the Android test registers a Java class built from
 * lambdas. The last test runs stored image files through the decoder and needs no engine.
 */
#include "platform/media/photo_reader_manager.h"

#include "engine/scene/scene_object.h"
#include "platform/desktop_devices.h"
#include "platform/media/camera_texture_helper.h"
#include "io/base64.h"
#include "media_fixture.h"
#include "platform/android_java_class.h"
#include "platform/media/image_picker_manager.h"
#include "platform/native_messages.h"

using namespace tessera;
using namespace tessera::media_test;

namespace {

class PhotoReaderTest : public ::testing::Test {
 protected:
  // May be called more than once in a test: reader is fetched again because the old engine is
  // gone, while results and the scratch folder carry over.
  void Start(engine::RuntimePlatform platform, std::string packageFolder = {}) {
    engine_.reset();  // one engine at a time
    engine_ = std::make_unique<engine::Engine>(engine::EngineConfig{
        .dataFolder = (dir / "data").string(), .packageFolder = std::move(packageFolder), .platform = platform});
    reader = PhotoReaderManager::Instance();
    ASSERT_NE(reader, nullptr);
  }
  // The engine goes first, so that nothing of it still uses the folder when it is deleted.
  ~PhotoReaderTest() override {
    engine_.reset();
    std::filesystem::remove_all(dir);
  }
  // The callback holds a pointer to the fixture and appends rather than overwrites, so a request
  // answered twice would show up as an extra entry.
  PhotoReaderManager::Callback Record() {
    return [this](PickImageResult r) { results.push_back(r); };
  }
  // A 4000 × 3000 JPEG (big enough for every bound).
  std::vector<uint8_t> LargePicture() { return PhotoCodec::EncodeJpeg(Gradient(4000, 3000), 90); }
  // Reads the size from the file's bytes through PeekImageSize; a missing or unreadable file fails
  // the expectation there.
  PhotoSize WrittenSize(const std::filesystem::path& path) {
    PhotoSize size;
    auto bytes = ReadFile(path);
    EXPECT_TRUE(engine::PeekImageSize(bytes, size.width, size.height)) << path;
    return size;
  }

  // Scratch puts the process id and the running test's name into the path, so tests run side by
  // side do not share a folder.
  std::filesystem::path dir = Scratch("photo");
  tessera::testing::LogCapture log;
  std::unique_ptr<engine::Engine> engine_;
  PhotoReaderManager* reader = nullptr;
  std::vector<PickImageResult> results;
};

TEST(PhotoReaderNamesTest, PathsAndResultNames) {
  EXPECT_EQ(PhotoReaderManager::CleanPath("file:///sdcard/a.jpg"), "sdcard/a.jpg");
  EXPECT_EQ(PhotoReaderManager::CleanPath("file://sdcard/a.jpg"), "sdcard/a.jpg");
  // Only three of the four slashes belong to the prefix, so the path stays absolute; with three in
  // all, as in the first case, it becomes relative.
  EXPECT_EQ(PhotoReaderManager::CleanPath("file:////data/a.jpg"), "/data/a.jpg");
  EXPECT_EQ(PhotoReaderManager::CleanPath("/data/file:///a.jpg"), "/data/file:///a.jpg");
  EXPECT_EQ(PhotoReaderManager::ParseResult("crop_succ"), PickImageResult::CROP_SUCC);
  EXPECT_EQ(PhotoReaderManager::ParseResult("COMPRESS_SUCC"), PickImageResult::COMPRESS_SUCC);
  EXPECT_EQ(PhotoReaderManager::ParseResult("notsupported"), PickImageResult::NotSupported);
  EXPECT_EQ(PhotoReaderManager::ParseResult("done"), PickImageResult::Cancel);
  // The tighter side decides: 1024 / 4000 is 0.256 and 1024 / 3000 about 0.341, so both sides are
  // scaled by 0.256 and 3000 becomes 768.
  EXPECT_EQ(PhotoCodec::Bound({4000, 3000}, {1024, 1024}), (PhotoSize{1024, 768}));
  EXPECT_EQ(PhotoCodec::Bound({800, 600}, {1024, 1024}), (PhotoSize{800, 600}));  // scales down only
}

// On the desktop the callback has already run when the request returns, so results are checked
// without stepping the engine.
TEST_F(PhotoReaderTest, DesktopPickerRunsTheWholeFlow) {
  Start(engine::RuntimePlatform::LinuxPlayer);
  EXPECT_EQ(reader->sceneObject()->name(), "PhotoReaderManager");
  EXPECT_EQ(PhotoReaderManager::Instance(), reader);
  reader->ReadAndCompressPhoto((dir / "none.jpg").string(), 1024, 1024, Record());
  EXPECT_EQ(results, std::vector<PickImageResult>{PickImageResult::Cancel});  // nothing chosen

  auto picture = dir / "picked.jpg";
  WriteFile(picture, LargePicture());
  PhotoReaderManager::SetDesktopPicture(picture.string());
  reader->ReadAndCompressPhoto("file:///" + (dir / "small.jpg").string(), 1024, 1024, Record());  // four slashes keep one
  EXPECT_EQ(results.back(), PickImageResult::COMPRESS_SUCC);
  EXPECT_EQ(WrittenSize(dir / "small.jpg"), (PhotoSize{1024, 768}));

  // With neither cropping nor compressing asked for, the answer is still CROP_SUCC. The 4000 ×
  // 3000 picture shrinks by 0.512 to 2048 × 1536.
  reader->PickImage((dir / "whole.jpg").string(), false, {}, false, {}, Record());
  EXPECT_EQ(results.back(), PickImageResult::CROP_SUCC);
  EXPECT_EQ(WrittenSize(dir / "whole.jpg"), (PhotoSize{2048, 1536}));  // bounded by MaxSize

  // Cropping to a square keeps the centre; a smaller MaxSize bounds it.
  PhotoReaderManager::MaxSize() = 512;
  // The crop size gives only the shape: 200 × 200 selects the centre 3000 × 3000, which is then
  // bounded to 512 × 512. It does not become 200 × 200.
  reader->ReadAndCropPhoto((dir / "square.jpg").string(), 200, 200, Record());
  EXPECT_EQ(results.back(), PickImageResult::CROP_SUCC);
  EXPECT_EQ(WrittenSize(dir / "square.jpg"), (PhotoSize{512, 512}));
  // One answer for each of the four requests so far: a cancel, a compress and two crops.
  EXPECT_EQ(results.size(), 4u);

  // A chosen file that is no picture.
  WriteFile(picture, std::vector<uint8_t>{'n', 'o', 'p', 'e'});
  reader->ReadAndCompressPhoto((dir / "bad.jpg").string(), 100, 100, Record());
  EXPECT_EQ(results.back(), PickImageResult::ILLEGAL);
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.jpg"));
}

// The desktop's picture and cameras named by the package's settings file,
// relative to the package folder.
TEST_F(PhotoReaderTest, DesktopDevicesComeFromTheSettingsFile) {
  // The settings file has to be in place before Start, because the engine is given this folder as
  // its package folder.
  auto package = dir / "package";
  std::filesystem::create_directories(package / "devices/cam");
  WriteFile(package / "devices/pick.jpg", LargePicture());
  WriteFile(package / "devices/cam/1.png", engine::EncodePng(Gradient(64, 48)));
  const std::string settings =
      R"({"services": {}, "desktop": {"photoPicture": "devices/pick.jpg",
          "cameras": [{"name": "Selfie", "isFrontFacing": true, "source": "devices/cam"},
                      {"name": "Back", "source": "devices/cam"}]}})";
  WriteFile(package / "GameSettingDataV2.json", std::span(reinterpret_cast<const uint8_t*>(settings.data()), settings.size()));
  Start(engine::RuntimePlatform::LinuxPlayer, package.string());

  reader->ReadAndCompressPhoto((dir / "picked.jpg").string(), 1024, 1024, Record());
  EXPECT_EQ(results, std::vector<PickImageResult>{PickImageResult::COMPRESS_SUCC});
  EXPECT_EQ(WrittenSize(dir / "picked.jpg"), (PhotoSize{1024, 768}));
  ASSERT_EQ(CameraTextureHelper::CameraDevices().size(), 2u);
  auto camera = CameraTextureHelper::GetNewCameraTexture(0, 0, true, 0);
  ASSERT_TRUE(camera);
  // Both cameras read the same folder, so the name is what tells which device was chosen: here the
  // one not marked as front facing.
  EXPECT_EQ(camera->deviceName(), "Back");
  camera->Play();
  // The width comes from the 64 × 48 picture in the camera's folder and is checked after Play.
  EXPECT_EQ(camera->width(), 64);

  // The command line's picture wins over the settings'; a missing one is a cancel.
  PhotoReaderManager::SetDesktopPicture((dir / "gone.jpg").string());
  reader->ReadAndCompressPhoto((dir / "other.jpg").string(), 1024, 1024, Record());
  EXPECT_EQ(results.back(), PickImageResult::Cancel);

  // No desktop member, or a damaged one: no devices, and the reason is logged.
  EXPECT_TRUE(DesktopDevices::ParseSettings(R"({"services": {}})", package).cameras.empty());
  EXPECT_TRUE(DesktopDevices::ParseSettings(R"({"desktop": {"cameras": 3}})", package).cameras.empty());
  EXPECT_GE(log.Errors().size(), 1u);
  // An absolute path is kept as it is, not joined to the package folder.
  EXPECT_EQ(DesktopDevices::ParseSettings(R"({"desktop": {"microphoneWav": "/abs/a.wav"}})", package).microphoneWav,
            "/abs/a.wav");
}

TEST_F(PhotoReaderTest, EditorsAnswerAtOnceAndTheWindowsPlayerIsNotSupported) {
  Start(engine::RuntimePlatform::WindowsEditor);
  reader->ReadAndCropPhoto((dir / "a.jpg").string(), 100, 100, Record());
  reader->ReadAndCompressPhoto((dir / "a.jpg").string(), 100, 100, Record());
  // The result follows the kind of request, as it would after a real pick, although no picture
  // exists.
  EXPECT_EQ(results, (std::vector<PickImageResult>{PickImageResult::CROP_SUCC, PickImageResult::COMPRESS_SUCC}));
  EXPECT_FALSE(std::filesystem::exists(dir / "a.jpg"));
  Start(engine::RuntimePlatform::WindowsPlayer);
  reader->ReadAndCropPhoto((dir / "a.jpg").string(), 100, 100, Record());
  // Looks at the last entry only, since the two editor answers are still in the list.
  EXPECT_EQ(results.back(), PickImageResult::NotSupported);
}

// The request stays open until the picker's message is delivered, so the test checks the state
// before and after it.
TEST_F(PhotoReaderTest, IosPickerAnswers) {
  Start(engine::RuntimePlatform::IPhonePlayer);
  auto* picker = ImagePickerManager::Instance();
  reader->ReadAndCropPhoto((dir / "ios.jpg").string(), 300, 200, Record());
  EXPECT_TRUE(picker->isWaitingForResponse());
  EXPECT_EQ(picker->lastRequest().source, ImageSource::Album);
  EXPECT_EQ(picker->lastRequest().width, 300);
  EXPECT_TRUE(picker->lastRequest().allowsEditing);
  picker->PickImage(ImageSource::Camera, 1, 1, false);  // ignored while one is open
  EXPECT_EQ(picker->requestCount(), 1);
  EXPECT_TRUE(results.empty());

  std::string picture = Base64Encode(LargePicture());
  ASSERT_TRUE(NativeMessages::Deliver("ImagePickerManager", "OnImagePickedEvent", picture));
  EXPECT_EQ(results, std::vector<PickImageResult>{PickImageResult::CROP_SUCC});
  // The picture keeps its 4:3 shape although 300 × 200 was asked for: an iOS answer is bounded by
  // MaxSize but not cropped again here.
  EXPECT_EQ(WrittenSize(dir / "ios.jpg"), (PhotoSize{2048, 1536}));
  EXPECT_FALSE(picker->isWaitingForResponse());
  // A second answer for the same request finds no callback.
  NativeMessages::Deliver("ImagePickerManager", "OnImagePickedEvent", picture);
  EXPECT_EQ(results.size(), 1u);

  reader->ReadAndCompressPhoto((dir / "ios2.jpg").string(), 1024, 1024, Record());
  // An empty answer means the user cancelled, while text that cannot be decoded is ILLEGAL. Both
  // end the request, so the next one can open the picker.
  NativeMessages::Deliver("ImagePickerManager", "OnImagePickedEvent", "");
  EXPECT_EQ(results.back(), PickImageResult::Cancel);
  reader->ReadAndCompressPhoto((dir / "ios2.jpg").string(), 1024, 1024, Record());
  NativeMessages::Deliver("ImagePickerManager", "OnImagePickedEvent", "%%% not base64");
  EXPECT_EQ(results.back(), PickImageResult::ILLEGAL);
}

TEST_F(PhotoReaderTest, AndroidPluginCallsAndAnswers) {
  Start(engine::RuntimePlatform::Android);
  // Runs before the plugin class is registered, so the call fails and the request is answered at
  // once instead of waiting for a message.
  reader->ReadAndCropPhoto((dir / "x.jpg").string(), 100, 100, Record());
  EXPECT_EQ(results.back(), PickImageResult::NotSupported);  // no plugin class installed
  EXPECT_GE(log.Errors().size(), 1u);

  std::vector<std::string> calls;
  auto plugin = std::make_shared<FunctionJavaClass>(std::string(PhotoReaderManager::MobilePhotoReader));
  for (const char* method : {"ReadAndCropPhoto", "ReadAndCompressPhoto"}) {
    // calls is shared by reference to gather both methods' calls, while method is copied because
    // the loop variable changes before the lambda runs.
    plugin->Define(method, [&calls, method](std::span<const JavaValue> args) -> JavaValue {
      std::string call = method;
      // The first three arguments are the receiving object, its callback method and the cleaned
      // path; the fourth is checked only by the argument count.
      for (size_t i = 0; i < 3; ++i) call += " " + std::get<std::string>(args[i]);
      calls.push_back(call + (args.size() == 4 ? " activity" : ""));
      // Throws after the call has been recorded, so a failed call still counts in calls.
      if (std::get<std::string>(args[2]).ends_with("boom.jpg")) throw AndroidJavaException("storage full");
      return {};
    });
  }
  AndroidJavaRuntime::Register(plugin);

  reader->ReadAndCropPhoto("file:///sdcard/p.jpg", 100, 100, Record());
  reader->ReadAndCompressPhoto("file:///sdcard/q.jpg", 100, 100, Record());
  EXPECT_EQ(calls, (std::vector<std::string>{"ReadAndCropPhoto PhotoReaderManager OnMobilePhotoCallback sdcard/p.jpg activity",
                                             "ReadAndCompressPhoto PhotoReaderManager OnMobilePhotoCallback sdcard/q.jpg activity"}));
  // Neither plugin call has been answered yet, and the second request's callback has replaced the
  // first's. Clearing drops the earlier NotSupported, so the one entry expected below must come
  // from the message.
  results.clear();
  NativeMessages::Send("PhotoReaderManager", "OnMobilePhotoCallback", "compress_succ");
  // The message is sent with Send, not Deliver as in the iOS test, and the engine is stepped
  // before the answer is checked.
  engine_->Step(0.02f);
  EXPECT_EQ(results, std::vector<PickImageResult>{PickImageResult::COMPRESS_SUCC});
  EXPECT_TRUE(log.Has("OnMobilePhotoCallback result=compress_succ"));

  reader->ReadAndCropPhoto("", 100, 100, Record());
  EXPECT_EQ(results.back(), PickImageResult::NotSupported);
  EXPECT_TRUE(log.Has("参数错误！"));
  reader->ReadAndCropPhoto("/sdcard/boom.jpg", 100, 100, Record());
  EXPECT_EQ(results.back(), PickImageResult::NotSupported);
  EXPECT_TRUE(log.Has("storage full"));
  // Two good calls and the one that threw; the request with an empty name never reached the
  // plugin.
  EXPECT_EQ(calls.size(), 3u);
}

}  // namespace

#include "fuzz/image_decoder/image_decoder_input.h"

namespace {

// The fuzz corpus (seeds and any crasher kept there) through the fuzz target's code.
TEST(ImageCorpusTest, InputsEndWithoutHarm) {
  size_t count = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(TESSERA_SOURCE_DIR) / "fuzz/corpus/image_decoder")) {
    SCOPED_TRACE(entry.path().filename().string());
    // Returns nothing to compare: the input passes if decoding comes back without a crash or an
    // exception.
    tessera::fuzz::DecodeImageInput(ReadFile(entry.path()));
    ++count;
  }
  // Without this an empty corpus folder would let the test pass with nothing decoded.
  EXPECT_GT(count, 0u);
  // A huge declared size, and a chunk declaring 2 GB in a 348-byte file.
  for (const char* name : {"huge_header.png", "chunk_beyond_end.png"}) {
    SCOPED_TRACE(name);
    // These two must be refused with an error, not merely survived, so they go through
    // PhotoCodec::Decode, whose result can be checked.
    EXPECT_FALSE(
        PhotoCodec::Decode(ReadFile(std::filesystem::path(TESSERA_SOURCE_DIR) / "fuzz/corpus/image_decoder" / name))
            .ok());
  }
}

}  // namespace
