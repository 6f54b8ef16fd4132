#include "engine/audio/audio_clip.h"

#include <algorithm>
#include <cstring>

namespace tessera::engine {
namespace {

uint32_t Le(std::span<const uint8_t> b, size_t at, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= uint32_t(b[at + i]) << (8 * i);
  return v;
}

bool StartsWith(std::span<const uint8_t> b, const char* tag, size_t at = 0) {
  size_t n = std::strlen(tag);
  return b.size() >= at + n && std::memcmp(b.data() + at, tag, n) == 0;
}

float Sample(std::span<const uint8_t> b, size_t at, int bits, bool isFloat) {
  if (isFloat) {
    uint32_t raw = Le(b, at, 4);
    float f;
    std::memcpy(&f, &raw, 4);
    return f;
  }
  switch (bits) {
    case 8:
      return (float(b[at]) - 128.0f) / 128.0f;
    case 16:
      return float(int16_t(Le(b, at, 2))) / 32768.0f;
    case 24:
      return float(int32_t(Le(b, at, 3) << 8) >> 8) / 8388608.0f;
    default:
      return float(int32_t(Le(b, at, 4))) / 2147483648.0f;
  }
}

}  // namespace

AudioClip::AudioClip(std::string name, int lengthSamples, int channels, int frequency)
    : Asset(std::move(name)), frequency_(frequency), channels_(channels) {
  if (lengthSamples > 0 && channels > 0) data_.assign(size_t(lengthSamples) * size_t(channels), 0.0f);
}

BundleResult<std::shared_ptr<AudioClip>> AudioClip::FromFile(std::string name, std::span<const uint8_t> b) {
  using R = BundleResult<std::shared_ptr<AudioClip>>;
  auto clip = std::make_shared<AudioClip>();
  clip->set_name(std::move(name));
  if (StartsWith(b, "OggS") || StartsWith(b, "ID3") || (b.size() >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0)) {
    clip->encoding_ = StartsWith(b, "OggS") ? "ogg" : "mp3";
    clip->encoded_.assign(b.begin(), b.end());
    return clip;
  }
  if (!StartsWith(b, "RIFF") || !StartsWith(b, "WAVE", 8)) return R::Fail("not a WAV, OGG or MP3 file");
  int format = 0, channels = 0, rate = 0, bits = 0;
  std::span<const uint8_t> pcm;
  // Chunks: 4-byte id, 4-byte size, body padded to even length.
  for (size_t at = 12; at + 8 <= b.size();) {
    uint32_t size = Le(b, at + 4, 4);
    size_t body = at + 8;
    if (size > b.size() - body) size = uint32_t(b.size() - body);  // tolerate a short last chunk
    if (StartsWith(b, "fmt ", at) && size >= 16) {
      format = int(Le(b, body, 2));
      channels = int(Le(b, body + 2, 2));
      rate = int(Le(b, body + 4, 4));
      bits = int(Le(b, body + 14, 2));
      if (format == 0xFFFE && size >= 26) format = int(Le(b, body + 24, 2));  // extensible: sub-format
    } else if (StartsWith(b, "data", at)) {
      pcm = b.subspan(body, size);
    }
    at = body + size + (size & 1);
  }
  const bool isFloat = format == 3;
  if ((format != 1 && !isFloat) || (isFloat && bits != 32) || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
    return R::Fail("unsupported WAV sample format");
  }
  if (channels <= 0 || channels > 16 || rate <= 0 || rate > 1000000) return R::Fail("bad WAV format chunk");
  const size_t frameBytes = size_t(bits / 8) * size_t(channels);
  const size_t frames = pcm.size() / frameBytes;
  clip->frequency_ = rate;
  clip->channels_ = channels;
  clip->data_.resize(frames * size_t(channels));
  for (size_t i = 0; i < clip->data_.size(); ++i) clip->data_[i] = Sample(pcm, i * size_t(bits / 8), bits, isFloat);
  return clip;
}

bool AudioClip::GetData(std::span<float> out, int offsetSamples) const {
  if (offsetSamples < 0) return false;
  size_t from = size_t(offsetSamples) * size_t(channels_);
  if (from > data_.size() || out.size() > data_.size() - from) return false;
  std::copy_n(data_.begin() + long(from), out.size(), out.begin());
  return true;
}

bool AudioClip::SetData(std::span<const float> in, int offsetSamples) {
  if (offsetSamples < 0) return false;
  size_t from = size_t(offsetSamples) * size_t(channels_);
  if (from > data_.size() || in.size() > data_.size() - from) return false;
  std::copy(in.begin(), in.end(), data_.begin() + long(from));
  return true;
}

void AudioClip::OnDestroyAsset() {
  data_.clear();
  data_.shrink_to_fit();
  encoded_.clear();
}

}  // namespace tessera::engine
