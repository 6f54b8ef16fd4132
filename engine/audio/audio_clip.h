#pragma once
// An audio clip: a sound as samples (-1..1 floats, channels interleaved) at
// a sample rate, or, for compressed files the engine does not decode (OGG,
// MP3), the file's bytes with the format named. WAV files (PCM 8/16/24/32
// bit or 32-bit float) decode on load. Main thread once loaded.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/bundle/bundle_result.h"
#include "engine/render/asset.h"

namespace tessera::engine {

class AudioClip : public Asset {
 public:
  AudioClip() = default;
  // An empty clip of `lengthSamples` frames (AudioClip.Create).
  AudioClip(std::string name, int lengthSamples, int channels, int frequency);

  // Decodes WAV bytes; other recognised files (OGG, MP3) are kept encoded.
  static BundleResult<std::shared_ptr<AudioClip>> FromFile(std::string name, std::span<const uint8_t> bytes);

  int frequency() const { return frequency_; }
  int channels() const { return channels_; }
  // Frames (samples per channel).
  int samples() const { return channels_ > 0 ? int(data_.size() / size_t(channels_)) : 0; }
  float length() const { return frequency_ > 0 ? float(samples()) / float(frequency_) : 0.0f; }
  const std::vector<float>& data() const { return data_; }
  // Copies samples starting at frame `offsetSamples`; false when out of range.
  bool GetData(std::span<float> out, int offsetSamples) const;
  bool SetData(std::span<const float> in, int offsetSamples);

  // For clips kept encoded: "ogg", "mp3"; "pcm" for decoded clips.
  const std::string& encoding() const { return encoding_; }
  std::span<const uint8_t> encodedBytes() const { return encoded_; }

 protected:
  void OnDestroyAsset() override;

 private:
  int frequency_ = 0;
  int channels_ = 0;
  std::vector<float> data_;
  std::string encoding_ = "pcm";
  std::vector<uint8_t> encoded_;
};

}  // namespace tessera::engine
