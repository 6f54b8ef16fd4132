/*
 * Tracks one outstanding picture request and passes native answers on to registered listeners.
 * PickImage raises a waiting flag and notes the request; a picked picture or video arriving at
 * OnNativeMessage lowers it again. Listeners are kept by id in three maps, one for each kind of
 * answer, and are called in the order they were added.
 */
#include "platform/media/image_picker_manager.h"

#include <vector>

#include "platform/media/media_singleton.h"

namespace tessera {
namespace {

engine::Ref<ImagePickerManager>& Slot() {
  static engine::Ref<ImagePickerManager> instance;
  return instance;
}

// Listeners may add or remove listeners: call a copy.
template <class Map, class... Args>
void Notify(const Map& listeners, Args&&... args) {
  std::vector<typename Map::mapped_type> calls;
  // A listener removed by an earlier one during this round is still called this once.
  for (const auto& [id, fn] : listeners) calls.push_back(fn);
  for (const auto& fn : calls) fn(args...);
}

}  // namespace

ImagePickerManager* ImagePickerManager::Instance() { return MediaInstance(Slot()); }

void ImagePickerManager::PickImage(ImageSource source, int width, int height, bool allowsEditing) {
  // An ignored call changes neither the last request nor the count.
  if (_isWaitngForResponce) return;
  _isWaitngForResponce = true;
  _lastRequest = {source, width, height, allowsEditing};
  ++_requestCount;
}

ImagePickerManager::ListenerId ImagePickerManager::AddImagePicked(ImagePickedListener listener) {
  // Ids start at 1 and are shared by the three maps, so 0 can mean "not registered", which
  // PhotoReaderManager::OnDestroy relies on.
  _onImagePicked[_nextId] = std::move(listener);
  return _nextId++;
}
void ImagePickerManager::RemoveImagePicked(ListenerId id) { _onImagePicked.erase(id); }
ImagePickerManager::ListenerId ImagePickerManager::AddImageSaved(SimpleListener listener) {
  _onImageSaved[_nextId] = std::move(listener);
  return _nextId++;
}
ImagePickerManager::ListenerId ImagePickerManager::AddVideoPathPicked(SimpleListener listener) {
  _onVideoPathPicked[_nextId] = std::move(listener);
  return _nextId++;
}

bool ImagePickerManager::OnNativeMessage(std::string_view method, std::string_view argument) {
  if (method == "OnImagePickedEvent") {
    // Lowered before the listeners run, so that a listener can start the next pick itself.
    _isWaitngForResponce = false;
    Notify(_onImagePicked, !argument.empty(), argument);
  } else if (method == "OnImageSaveSuccess" || method == "OnImageSaveFailed") {
    // Listeners get the method name as their text, which tells success from failure; the argument
    // is dropped.
    Notify(_onImageSaved, method);
  } else if (method == "OnVideoPickedEvent") {
    _isWaitngForResponce = false;
    Notify(_onVideoPathPicked, argument);
  } else {
    return false;
  }
  return true;
}

}  // namespace tessera
