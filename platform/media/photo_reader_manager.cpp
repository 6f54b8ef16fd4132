/*
 * Gets one picture from the user, reshapes it and writes it as a JPEG to the path the caller
 * named. PickImage stores the request in members and then branches by platform: Android and iOS
 * answer later through native messages, while the desktop branches answer before PickImage
 * returns. Pictures that arrive as bytes go through WritePicked, which decodes, crops, shrinks,
 * encodes and saves. Outcomes are reported through CallBack, which uses up the stored callback.
 * There is one set of request members, so a new request replaces the previous one.
 */
#include "platform/media/photo_reader_manager.h"

#include <algorithm>
#include <cctype>
#include <regex>

#include "engine/core/per_engine.h"
#include "logging/game_debug.h"
#include "engine/engine.h"
#include "io/base64.h"
#include "io/file_helper.h"
#include "platform/android_api.h"
#include "platform/desktop_devices.h"
#include "platform/media/image_picker_manager.h"
#include "platform/media/media_singleton.h"

namespace tessera {
namespace {

struct Statics {
  engine::Ref<PhotoReaderManager> instance;
  int maxSize = PhotoReaderManager::DEFAULT_MAX_SIZE;
};

Statics& TheStatics() { return engine::PerEngine<Statics>(); }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Fractions are cut off, not rounded: 99.9 becomes 99.
PhotoSize SizeOf(engine::Vector2 v) { return {int(v.x), int(v.y)}; }

}  // namespace

PhotoReaderManager* PhotoReaderManager::Instance() { return MediaInstance(TheStatics().instance); }
// Gives a reference, so assigning to MaxSize() changes the limit WritePicked applies to later
// pictures.
int& PhotoReaderManager::MaxSize() { return TheStatics().maxSize; }
void PhotoReaderManager::SetDesktopPicture(std::string path) { DesktopDevices::SetPhotoPicture(std::move(path)); }

std::string PhotoReaderManager::CleanPath(std::string_view fileName) {
  static const std::regex scheme("^file:/{2,3}");
  return std::regex_replace(std::string(fileName), scheme, "", std::regex_constants::format_first_only);
}

// Letter case is ignored, so "crop_succ" gives CROP_SUCC. Unknown or empty text counts as Cancel.
PickImageResult PhotoReaderManager::ParseResult(std::string_view text) {
  static constexpr std::pair<std::string_view, PickImageResult> kNames[] = {
      {"Cancel", PickImageResult::Cancel},
      {"ILLEGAL", PickImageResult::ILLEGAL},
      {"CROP_SUCC", PickImageResult::CROP_SUCC},
      {"COMPRESS_SUCC", PickImageResult::COMPRESS_SUCC},
      {"NotSupported", PickImageResult::NotSupported}};
  for (const auto& [name, value] : kNames) {
    if (EqualsIgnoreCase(text, name)) return value;
  }
  return PickImageResult::Cancel;
}

void PhotoReaderManager::Awake() {
  if (ImagePickerManager* picker = ImagePickerManager::Instance()) {
    // The listener captures this, so OnDestroy must remove it; otherwise the picker could call a
    // destroyed component.
    _pickedListener = picker->AddImagePicked([this](bool success, std::string_view data) { OnImagePicked(success, data); });
  }
}

void PhotoReaderManager::OnDestroy() {
  if (ImagePickerManager* picker = ImagePickerManager::Instance(); picker && _pickedListener)
    picker->RemoveImagePicked(_pickedListener);
}

void PhotoReaderManager::ReadAndCropPhoto(std::string_view fileName, int cropWidth, int cropHeight, Callback callback) {
  // With compress false the resize vector is never read, so only MaxSize limits the result.
  PickImage(fileName, true, engine::Vector2{float(cropWidth), float(cropHeight)}, false, engine::Vector2{},
            std::move(callback));
}

void PhotoReaderManager::ReadAndCompressPhoto(std::string_view fileName, int resizeWidth, int resizeHeight,
                                              Callback callback) {
  PickImage(fileName, false, engine::Vector2{}, true, engine::Vector2{float(resizeWidth), float(resizeHeight)},
            std::move(callback));
}

void PhotoReaderManager::PickImage(std::string_view fileName, bool allowsEditing, engine::Vector2 cropSize,
                                   bool compress, engine::Vector2 resizeVector, Callback callback) {
  _curFileKey = CleanPath(fileName);
  _resizeSize = resizeVector;
  _compress = compress;
  _cropSize = cropSize;
  _onPhotoCallback = std::move(callback);  // the previous one goes

  // The result follows the compress flag alone, not allowsEditing; WritePicked chooses in the same
  // way.
  const PickImageResult done = compress ? PickImageResult::COMPRESS_SUCC : PickImageResult::CROP_SUCC;
  switch (engine::Engine::Current().application().platform()) {
    case engine::RuntimePlatform::Android:
      // No error means only that the plugin call went through; the outcome arrives later as a
      // native message.
      if (auto error = CallPlugin(allowsEditing)) {
        GameDebug::LogError(*error);
        CallBack(PickImageResult::NotSupported);
      }
      break;
    case engine::RuntimePlatform::IPhonePlayer:
      // The answer comes back through the listener added in Awake.
      if (ImagePickerManager* picker = ImagePickerManager::Instance())
        picker->PickImage(ImageSource::Album, int(cropSize.x), int(cropSize.y), allowsEditing);
      break;
    case engine::RuntimePlatform::WindowsEditor:
      // Reports success at once, without reading a picture or writing a file.
      CallBack(done);
      break;
    case engine::RuntimePlatform::WindowsPlayer:
      CallBack(PickImageResult::NotSupported);
      break;
    case engine::RuntimePlatform::LinuxPlayer:
    case engine::RuntimePlatform::OSXPlayer: {
      const std::string& picture = DesktopDevices::settings().photoPicture;
      auto bytes = picture.empty() ? std::nullopt : FileHelper::ReadAllBytes(picture);
      if (!bytes) {
        CallBack(PickImageResult::Cancel);  // nothing was chosen
        break;
      }
      std::optional<PhotoSize> cropTo;
      // Left unset when editing is off, which makes WritePicked skip the crop.
      if (allowsEditing) cropTo = SizeOf(cropSize);
      WritePicked(*bytes, cropTo);
      break;
    }
  }
}

std::optional<std::string> PhotoReaderManager::CallPlugin(bool allowsEditing) {
  const std::string objectName(kName);
  const std::string method(CALLBACK_METHOD);
  // An empty path is refused before the plugin is looked up. The object and method names are
  // handed over as the address for the reply, and OnNativeMessage accepts only that method name.
  if (objectName.empty() || method.empty() || _curFileKey.empty()) return "参数错误！";
  const char* call = allowsEditing ? "ReadAndCropPhoto" : "ReadAndCompressPhoto";
  auto plugin = AndroidAPI::GetJavaClass(MobilePhotoReader);
  if (!plugin) return std::string("Cannot find javaClass with ") + call;
  // Plugin errors are asked to be rethrown so that they become the returned text, which PickImage
  // logs and reports as NotSupported.
  try {
    // The last argument stands for the engine's current Android activity.
    AndroidAPI::CallStatic(plugin, call, {objectName, method, _curFileKey, JavaValue{}},
                           {.logMissingClass = true, .rethrowPluginErrors = true});
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

void PhotoReaderManager::OnMobilePhotoCallback(std::string_view text) {
  GameDebug::Log("OnMobilePhotoCallback result=" + std::string(text));
  CallBack(ParseResult(text));
}

void PhotoReaderManager::OnImagePicked(bool success, std::string_view data) {
  if (!success) return CallBack(PickImageResult::Cancel);
  std::vector<uint8_t> bytes;
  try {
    // Text that is not valid Base64 is reported as ILLEGAL, the same result as bytes that do not
    // decode to a picture.
    bytes = Base64Decode(data);
  } catch (const Base64Error& e) {
    GameDebug::LogError(std::string("OnImagePicked: ") + e.what());
    return CallBack(PickImageResult::ILLEGAL);
  }
  WritePicked(bytes, std::nullopt);  // the native picker did any cropping
}

void PhotoReaderManager::WritePicked(std::span<const uint8_t> bytes, std::optional<PhotoSize> cropTo) {
  engine::ImageResult decoded = PhotoCodec::Decode(bytes);
  if (!decoded.ok()) {
    GameDebug::LogError("PhotoReaderManager: " + decoded.error);
    return CallBack(PickImageResult::ILLEGAL);
  }
  engine::DecodedImage image = std::move(decoded.image);
  // The crop size sets only the shape: 200 x 200 on a 4000 x 3000 picture keeps the central 3000 x
  // 3000, which the limits below may then shrink.
  if (cropTo) image = PhotoCodec::CenterCrop(image, *cropTo);
  // A resize side of 0 or less sets no bound. For example, 4000 x 3000 with a resize of 800 x 800
  // becomes 800 x 600.
  if (_compress) image = PhotoCodec::BoundImage(image, SizeOf(_resizeSize));
  // Applied last and in both modes, so the caller's resize cannot exceed it: with MaxSize at 512,
  // that 800 x 600 picture ends as 512 x 384.
  image = PhotoCodec::BoundImage(image, {MaxSize(), MaxSize()});
  std::vector<uint8_t> jpeg = PhotoCodec::EncodeJpeg(image, JPEG_QUALITY);
  if (jpeg.empty()) {
    GameDebug::LogError("PhotoReaderManager: the picture could not be encoded");
    return CallBack(PickImageResult::ILLEGAL);
  }
  // Saved before CallBack runs, so the callback can open the file straight away.
  FileHelper::WriteAllBytes(_curFileKey, jpeg);  // a write error reaches the caller
  CallBack(_compress ? PickImageResult::COMPRESS_SUCC : PickImageResult::CROP_SUCC);
}

void PhotoReaderManager::CallBack(PickImageResult result) {
  // Emptied before the call, so a second answer does nothing and a callback that starts another
  // pick keeps its newly stored callback.
  Callback callback = std::exchange(_onPhotoCallback, nullptr);
  if (callback) callback(result);
}

bool PhotoReaderManager::OnNativeMessage(std::string_view method, std::string_view argument) {
  // Returning false tells the sender that the message was not handled here.
  if (method != CALLBACK_METHOD) return false;
  OnMobilePhotoCallback(argument);
  return true;
}

}  // namespace tessera
