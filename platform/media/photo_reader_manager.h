#pragma once
// PhotoReaderManager: a picture chosen from the device's photo library is
// written to a file the scripts name, cropped by the user or scaled down.
//
// - Android: the photo reader plugin picks, crops or scales and writes the
//   file itself, then answers OnMobilePhotoCallback with a result name.
// - iOS: the native picker (ImagePickerManager) answers with the picture as
//   Base64; it is bounded, encoded as JPEG at quality 80 and written here.
// - Windows and macOS editors: success at once, no file written.
// - Windows player: NotSupported.
// - Linux and macOS players (the desktop): the picker is the picture file
//   "photoPicture" of the desktop settings (desktop_devices.h), or the one
//   given to SetDesktopPicture (the player's command line);
//   it goes through the same steps as the iOS answer (centre-cropped to the
//   crop size's shape when the user may crop). Without one the user
//   "cancels".
//
// One request at a time: a new request replaces the callback of an
// unfinished one; the callback is called once with a PickImageResult and
// then released. A picture that cannot be decoded answers ILLEGAL.
//
// A component on the persistent object "PhotoReaderManager" (native
// messages are addressed to it), made on first access. Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/math/vector.h"
#include "engine/scene/component.h"
#include "platform/media/photo_codec.h"
#include "platform/native_messages.h"

namespace tessera {

enum class PickImageResult : int32_t { Cancel = 0, ILLEGAL = 1, CROP_SUCC = 2, COMPRESS_SUCC = 3, NotSupported = 4 };

class PhotoReaderManager : public engine::Component, public NativeMessageReceiver {
 public:
  static constexpr std::string_view kName = "PhotoReaderManager";
  static constexpr std::string_view CALLBACK_METHOD = "OnMobilePhotoCallback";
  // The Android photo reader plugin class.
  static constexpr std::string_view MobilePhotoReader = "com.sparrowdyne.mobilephotoreader.PhotoReaderMain";
  static constexpr int JPEG_QUALITY = 80;
  static constexpr int DEFAULT_MAX_SIZE = 2048;

  using Callback = std::function<void(PickImageResult)>;

  static PhotoReaderManager* Instance();
  // Largest width and height of a written picture (2048; scripts may change it).
  static int& MaxSize();
  // The desktop picker's picture (empty: none).
  static void SetDesktopPicture(std::string path);

  void ReadAndCropPhoto(std::string_view fileName, int cropWidth, int cropHeight, Callback callback);
  void ReadAndCompressPhoto(std::string_view fileName, int resizeWidth, int resizeHeight, Callback callback);
  void PickImage(std::string_view fileName, bool allowsEditing, engine::Vector2 cropSize, bool compress,
                 engine::Vector2 resizeVector, Callback callback);
  void SetCallback(Callback callback) { _onPhotoCallback = std::move(callback); }

  // The Android plugin's answer: a PickImageResult name in any case.
  void OnMobilePhotoCallback(std::string_view text);
  // The iOS picker's answer.
  void OnImagePicked(bool success, std::string_view data);

  // "file://" or "file:///" at the start is removed.
  static std::string CleanPath(std::string_view fileName);
  // A result name, ignoring case; anything else is Cancel.
  static PickImageResult ParseResult(std::string_view text);

  void Awake() override;
  void OnDestroy() override;
  bool OnNativeMessage(std::string_view method, std::string_view argument) override;

  std::string _curFileKey;
  bool _compress = false;
  engine::Vector2 _resizeSize;
  Callback _onPhotoCallback;

 private:
  void CallBack(PickImageResult result);
  // The Android plugin call; an error message, or nothing when it went out.
  std::optional<std::string> CallPlugin(bool allowsEditing);
  // Bounds, encodes and writes a picked picture, then calls back.
  void WritePicked(std::span<const uint8_t> bytes, std::optional<PhotoSize> cropTo);

  engine::Vector2 _cropSize;
  uint64_t _pickedListener = 0;
};

}  // namespace tessera
