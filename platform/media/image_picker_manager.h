#pragma once
// ImagePickerManager: the bridge to the iOS native image picker. It opens
// the picker once at a time (a new pick is ignored until the native side
// answers) and hands the native answers to its listeners. The native side
// is not part of this system: on the desktop nothing opens, but the answer
// messages it would send can be delivered (NativeMessages) and are handled
// for real.
//
// Native messages to the object "ImagePickerManager": OnImagePickedEvent
// (the picture as Base64 text, empty when cancelled), OnImageSaveSuccess,
// OnImageSaveFailed, OnVideoPickedEvent (a path).
//
// A component on its own persistent object, made on first access. Main
// thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/scene/component.h"
#include "platform/native_messages.h"

namespace tessera {

enum class ImageSource : int32_t { Library = 0, Album = 1, Camera = 2 };

class ImagePickerManager : public engine::Component, public NativeMessageReceiver {
 public:
  static constexpr std::string_view kName = "ImagePickerManager";
  using ImagePickedListener = std::function<void(bool success, std::string_view data)>;
  using SimpleListener = std::function<void(std::string_view text)>;
  using ListenerId = uint64_t;

  static ImagePickerManager* Instance();

  // Asks the native picker for a picture; ignored while one is open.
  void PickImage(ImageSource source, int width, int height, bool allowsEditing);
  bool isWaitingForResponse() const { return _isWaitngForResponce; }
  // The last request that reached the native side (source, size, editing).
  struct Request {
    ImageSource source = ImageSource::Library;
    int width = 0;
    int height = 0;
    bool allowsEditing = false;
  };
  const Request& lastRequest() const { return _lastRequest; }
  int requestCount() const { return _requestCount; }

  ListenerId AddImagePicked(ImagePickedListener listener);
  void RemoveImagePicked(ListenerId id);
  ListenerId AddImageSaved(SimpleListener listener);
  ListenerId AddVideoPathPicked(SimpleListener listener);

  bool OnNativeMessage(std::string_view method, std::string_view argument) override;

 private:
  bool _isWaitngForResponce = false;
  Request _lastRequest;
  int _requestCount = 0;
  ListenerId _nextId = 1;
  std::map<ListenerId, ImagePickedListener> _onImagePicked;
  std::map<ListenerId, SimpleListener> _onImageSaved;
  std::map<ListenerId, SimpleListener> _onVideoPathPicked;
};

}  // namespace tessera
