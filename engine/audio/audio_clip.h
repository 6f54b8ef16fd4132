#pragma once
// AudioClip: a sound as float samples (-1 to 1) with a channel count and a
// sample rate, or, for compressed files the engine does not decode (OGG,
// MP3), the file's bytes with the format named. Multi-channel samples are
// interleaved; a "sample" in counts and offsets is one sample frame (all
// channels at one instant). WAV files (PCM 8/16/24/32-bit or 32-bit float)
// decode on load. Clips are assets: shared, main thread only once loaded.
//
// A clip made by Create is kept by the engine, as a loaded asset is, until
// it is destroyed, UnloadUnused finds nobody else holding it, or the engine
// is torn down; so a script handle (which does not own the clip) stays
// valid while the script uses it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/bundle/bundle_result.h"
#include "engine/render/asset.h"

namespace tessera::engine {

class AudioClip : public Asset {
 public:
  AudioClip() = default;
  // A silent clip of `lengthSamples` sample frames (not kept by the engine).
  AudioClip(std::string name, int lengthSamples, int channels, int frequency, bool stream = false);

  // A silent clip kept by the engine (AudioClip.Create). Null when a size is
  // not positive. `stream` is recorded only (every clip is held in memory).
  static std::shared_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels, int frequency,
                                           bool stream = false);
  // Decodes WAV bytes; other recognised files (OGG, MP3) are kept encoded.
  static BundleResult<std::shared_ptr<AudioClip>> FromFile(std::string name, std::span<const uint8_t> bytes);

  // Releases the kept clips that nobody else holds; returns how many.
  static size_t UnloadUnused();
  // Clips kept by the engine.
  static size_t KeptCount();

  int frequency() const { return frequency_; }
  int channels() const { return channels_; }
  bool stream() const { return stream_; }
  // Sample frames (samples per channel).
  int samples() const { return channels_ > 0 ? int(data_.size() / size_t(channels_)) : 0; }
  // Seconds.
  float length() const { return frequency_ > 0 ? float(samples()) / float(frequency_) : 0.0f; }
  // Every sample, interleaved (samples() * channels() values).
  std::span<const float> data() const { return data_; }

  // Copies interleaved samples out of / into the clip starting at sample
  // frame `offsetSamples`, wrapping around the end of the clip (as a looping
  // recording is read). False (nothing copied) for a negative offset or an
  // empty or destroyed clip.
  bool GetData(std::span<float> data, int offsetSamples) const;
  bool SetData(std::span<const float> data, int offsetSamples);

  // For clips kept encoded: "ogg", "mp3"; "pcm" for decoded clips.
  const std::string& encoding() const { return encoding_; }
  std::span<const uint8_t> encodedBytes() const { return encoded_; }

 protected:
  void OnDestroyAsset() override;

 private:
  int frequency_ = 0;
  int channels_ = 0;
  bool stream_ = false;
  std::vector<float> data_;
  std::string encoding_ = "pcm";
  std::vector<uint8_t> encoded_;
};

}  // namespace tessera::engine
