#include "engine/audio/audio_clip.h"

#include <algorithm>
#include <mutex>

#include "engine/engine.h"

namespace tessera::engine {
namespace {

std::vector<std::shared_ptr<AudioClip>>& Kept() {
  static std::vector<std::shared_ptr<AudioClip>> kept;
  static std::once_flag hooked;
  std::call_once(hooked, [] { Engine::AddResetHook("engine.AudioClip", [] { Kept().clear(); }); });
  return kept;
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels, int frequency,
                                             bool stream) {
  if (lengthSamples <= 0 || channels <= 0 || frequency <= 0) return nullptr;
  auto clip = std::make_shared<AudioClip>(std::move(name), lengthSamples, channels, frequency, stream);
  Kept().push_back(clip);
  return clip;
}

size_t AudioClip::UnloadUnused() {
  auto& kept = Kept();
  size_t before = kept.size();
  std::erase_if(kept, [](const std::shared_ptr<AudioClip>& clip) { return clip.use_count() == 1; });
  return before - kept.size();
}

size_t AudioClip::KeptCount() { return Kept().size(); }

AudioClip::AudioClip(std::string name, int lengthSamples, int channels, int frequency, bool stream)
    : Asset(std::move(name)),
      samples_(lengthSamples),
      channels_(channels),
      frequency_(frequency),
      stream_(stream),
      data_(size_t(lengthSamples) * size_t(channels), 0.0f) {}

bool AudioClip::GetData(std::span<float> data, int offsetSamples) const {
  if (offsetSamples < 0 || IsDestroyed() || data_.empty()) return false;
  size_t at = (size_t(offsetSamples) * size_t(channels_)) % data_.size();
  for (float& value : data) {
    value = data_[at];
    if (++at == data_.size()) at = 0;
  }
  return true;
}

bool AudioClip::SetData(std::span<const float> data, int offsetSamples) {
  if (offsetSamples < 0 || IsDestroyed() || data_.empty()) return false;
  size_t at = (size_t(offsetSamples) * size_t(channels_)) % data_.size();
  for (float value : data) {
    data_[at] = value;
    if (++at == data_.size()) at = 0;
  }
  return true;
}

void AudioClip::OnDestroyAsset() {
  data_.clear();
  data_.shrink_to_fit();
  auto& kept = Kept();
  std::erase_if(kept, [this](const std::shared_ptr<AudioClip>& clip) { return clip.get() == this; });
}

}  // namespace tessera::engine
