/*
 * Tracks one outstanding pick request and passes native answers to listeners. PickImage raises the
 * waiting flag and stores the request; OnNativeMessage lowers the flag when a picture or video
 * answer arrives, then notifies the matching listener map.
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
  for (const auto& [id, fn] : listeners) calls.push_back(fn);
  // A listener removed during this round is still called, and one added waits for the next
  // message. The arguments are not forwarded, so no call can move them away from the next.
  for (const auto& fn : calls) fn(args...);
}

}  // namespace

ImagePickerManager* ImagePickerManager::Instance() { return MediaInstance(Slot()); }

void ImagePickerManager::PickImage(ImageSource source, int width, int height, bool allowsEditing) {
  // An ignored pick leaves lastRequest_ and requestCount_ unchanged.
  if (_isWaitngForResponce) return;
  _isWaitngForResponce = true;
  lastRequest_ = {source, width, height, allowsEditing};
  ++requestCount_;
}

ImagePickerManager::ListenerId ImagePickerManager::AddImagePicked(ImagePickedListener listener) {
  onImagePicked_[nextId_] = std::move(listener);
  // The three listener maps share one counter, so an id is not reused between them: a first picked
  // listener gets 1, a saved listener added next gets 2.
  return nextId_++;
}
void ImagePickerManager::RemoveImagePicked(ListenerId id) { onImagePicked_.erase(id); }
ImagePickerManager::ListenerId ImagePickerManager::AddImageSaved(SimpleListener listener) {
  onImageSaved_[nextId_] = std::move(listener);
  return nextId_++;
}
ImagePickerManager::ListenerId ImagePickerManager::AddVideoPathPicked(SimpleListener listener) {
  onVideoPathPicked_[nextId_] = std::move(listener);
  return nextId_++;
}

bool ImagePickerManager::OnNativeMessage(std::string_view method, std::string_view argument) {
  if (method == "OnImagePickedEvent") {
    // Lowered before the listeners run, so that a listener can start the next pick at once.
    _isWaitngForResponce = false;
    // An empty argument means the pick was cancelled, so success is false.
    Notify(onImagePicked_, !argument.empty(), argument);
  } else if (method == "OnImageSaveSuccess" || method == "OnImageSaveFailed") {
    // Listeners get the message name as their text, which is how they tell success from failure.
    // Saving does not touch the waiting flag.
    Notify(onImageSaved_, method);
  } else if (method == "OnVideoPickedEvent") {
    _isWaitngForResponce = false;
    Notify(onVideoPathPicked_, argument);
  } else {
    // Unknown messages are reported as not handled, with no state changed.
    return false;
  }
  return true;
}

}  // namespace tessera
