/*
 * Holds sounds as interleaved floats, or as untouched file bytes when the format is not decoded
 * here. Create puts its clip on a per-engine list that shares ownership, while FromFile leaves
 * ownership to the caller. A clip leaves that list through UnloadUnused or when it is destroyed.
 * Reads and writes treat the samples as a ring; clips kept encoded have no samples, so both refuse
 * them.
 */
#include "engine/audio/audio_clip.h"

#include <algorithm>
#include <cstring>

#include "engine/audio/wav_file.h"
#include "engine/core/per_engine.h"
#include "engine/engine.h"

namespace tessera::engine {
namespace {

struct KeptClips {
  std::vector<std::shared_ptr<AudioClip>> clips;
};

std::vector<std::shared_ptr<AudioClip>>& Kept() { return PerEngine<KeptClips>().clips; }

// The length is tested first, so short input gives false: "WAVE" at 8 needs at least 12 bytes.
bool StartsWith(std::span<const uint8_t> b, const char* tag, size_t at = 0) {
  size_t n = std::strlen(tag);
  return b.size() >= at + n && std::memcmp(b.data() + at, tag, n) == 0;
}

}  // namespace

AudioClip::AudioClip(std::string name, int lengthSamples, int channels, int frequency, bool stream)
    : Asset(std::move(name)), frequency_(frequency), channels_(channels), stream_(stream) {
  // Without positive sizes data_ stays empty, which GetData and SetData answer with false.
  if (lengthSamples > 0 && channels > 0) data_.assign(size_t(lengthSamples) * size_t(channels), 0.0f);
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels, int frequency,
                                             bool stream) {
  if (lengthSamples <= 0 || channels <= 0 || frequency <= 0) return nullptr;
  auto clip = std::make_shared<AudioClip>(std::move(name), lengthSamples, channels, frequency, stream);
  Kept().push_back(clip);
  return clip;
}

BundleResult<std::shared_ptr<AudioClip>> AudioClip::FromFile(std::string name, std::span<const uint8_t> b) {
  using R = BundleResult<std::shared_ptr<AudioClip>>;
  auto clip = std::make_shared<AudioClip>();
  clip->set_name(std::move(name));
  // An MP3 without an ID3 tag is known by its frame sync, eleven set bits: FF FB passes because FB
  // & E0 is E0.
  if (StartsWith(b, "OggS") || StartsWith(b, "ID3") || (b.size() >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0)) {
    clip->encoding_ = StartsWith(b, "OggS") ? "ogg" : "mp3";
    clip->encoded_.assign(b.begin(), b.end());
    return clip;
  }
  if (!StartsWith(b, "RIFF") || !StartsWith(b, "WAVE", 8)) return R::Fail("not a WAV, OGG or MP3 file");
  WavResult wav = ParseWav(b);
  if (!wav.ok()) return R::Fail(wav.error);
  clip->frequency_ = wav.audio.sampleRate;
  clip->channels_ = wav.audio.channels;
  clip->data_ = std::move(wav.audio.samples);
  return clip;
}

size_t AudioClip::UnloadUnused() {
  auto& kept = Kept();
  size_t before = kept.size();
  // A count of 1 means the list's own reference is the last one.
  std::erase_if(kept, [](const std::shared_ptr<AudioClip>& clip) { return clip.use_count() == 1; });
  return before - kept.size();
}

size_t AudioClip::KeptCount() { return Kept().size(); }

bool AudioClip::GetData(std::span<float> data, int offsetSamples) const {
  if (offsetSamples < 0 || IsDestroyed() || data_.empty()) return false;
  // With 4 stereo frames (8 floats), offset 5 gives 10 % 8 = 2, the first channel of frame 1.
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
  encoded_.clear();
  auto& kept = Kept();
  // A clip that was not made by Create is not found here, and nothing more is done.
  auto it = std::find_if(kept.begin(), kept.end(), [this](const auto& clip) { return clip.get() == this; });
  if (it != kept.end()) {
    auto self = std::move(*it);  // freed when this call returns, not inside erase
    kept.erase(it);
  }
}

}  // namespace tessera::engine
