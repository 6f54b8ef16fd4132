#pragma once
// AudioClip: a block of float samples (-1 to 1) with a channel count and a
// sample rate. Multi-channel samples are interleaved; a "sample" in counts
// and offsets is one sample frame (all channels at one instant). Clips are
// assets: shared, main thread only.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/render/asset.h"

namespace tessera::engine {

class AudioClip : public Asset {
 public:
  // A silent clip of `lengthSamples` sample frames. Null when a size is not
  // positive. `stream` is recorded only (every clip is held in memory).
  static std::shared_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels, int frequency,
                                           bool stream = false);

  AudioClip(std::string name, int lengthSamples, int channels, int frequency, bool stream);

  // Releases the kept clips that nobody else holds; returns how many.
  static size_t UnloadUnused();
  // Clips kept by the engine.
  static size_t KeptCount();

  int samples() const { return samples_; }
  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  bool stream() const { return stream_; }
  // Seconds.
  float length() const { return frequency_ > 0 ? float(samples_) / float(frequency_) : 0.0f; }

  // Copies interleaved samples out of / into the clip starting at sample
  // frame `offsetSamples`, wrapping around the end of the clip (as a looping
  // recording is read). False (nothing copied) for a negative offset or a
  // destroyed clip.
  bool GetData(std::span<float> data, int offsetSamples) const;
  bool SetData(std::span<const float> data, int offsetSamples);

  // Every sample, interleaved (samples() * channels() values).
  std::span<const float> data() const { return data_; }

 protected:
  void OnDestroyAsset() override;

 private:
  int samples_;
  int channels_;
  int frequency_;
  bool stream_;
  std::vector<float> data_;
};

}  // namespace tessera::engine
