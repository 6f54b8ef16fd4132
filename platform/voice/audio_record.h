#pragma once
// AudioRecord: short voice messages. Records from the engine's microphone
// at 8 kHz, one channel; rejects recordings that are too short or silent;
// saves the last recording as an AMR-NB file (storage format of RFC 4867,
// 12.2 kbit/s: 1,600 bytes per second) or a 16-bit PCM WAV file; reports a
// live level for a meter; loads and plays AMR files received from others.
//
// One instance, made by the Lua host at start (CreateInsatnce) and stopped
// at shutdown (Release); scripts reach it as AudioRecord.Instance. Main
// thread only. Cleared when the engine is torn down.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace tessera {

class AudioRecord {
 public:
  // Result codes of the operations.
  static constexpr int SUCCESS = 0;
  static constexpr int NO_FILE = 1;          // path empty or file missing
  static constexpr int NOT_STARTED = 2;      // EndRecord: never started; AMR loading: read or decode failed
  static constexpr int NO_MICROPHONE = 3;
  static constexpr int ALREADY_RECORDING = 4;
  static constexpr int NOT_RECORDING = 5;
  static constexpr int SILENT = 7;
  static constexpr int TOO_SHORT = 8;
  static constexpr int LOAD_FAILED = NOT_STARTED;

  static constexpr int sampleRate = 8000;
  // The AMR file magic: "#!AMR" and a line feed.
  static constexpr std::string_view AMR_HEAD = "#!AMR\n";
  // A sampled value must exceed this for a recording not to count as silent.
  static constexpr float SILENCE_LEVEL = 0.001f;

  static AudioRecord* Instance();
  // The same instance for script handles, which share it.
  static std::shared_ptr<AudioRecord> SharedInstance();
  // Makes the instance; when one exists logs "AudioRecord.Instance already
  // exist" as an engine error and keeps it.
  static void CreateInsatnce();
  // Stops a running recording (EndRecord) when there is an instance.
  static void Release();

  // 0, 3 (no microphone, or it could not start) or 4 (already recording).
  int StartRecord(int minSeconds, int maxSeconds);
  // 0, 2 (never started), 5 (not recording, also when the clip ran full),
  // 7 (silent) or 8 (shorter than the minimum).
  int EndRecord();
  // The last recording as AMR at `path` (used as given); false without a
  // recording. Throws std::runtime_error when the file cannot be written.
  bool SaveToAmr(const std::string& path);
  // The last recording as WAV at `file` inside the data folder; false
  // without a recording. Throws std::runtime_error when it cannot be written.
  bool SaveToWav(const std::string& file);
  // The highest positive sample among the last `size` recorded samples; 0
  // when not recording.
  float GetRecordVolume(int size);
  // Plays an AMR file on a new scene object "amr audio", removed when the
  // clip has finished: 0, 1 (no path or file) or 2 (read or decode failed).
  int PlayAmr(const std::string& path);
  // The AMR file as a clip named "audio" (null unless the code is 0).
  std::pair<int, std::shared_ptr<engine::AudioClip>> GetClipAmr(const std::string& path);

  // Longest received voice file decoded. Every frame header byte stands for
  // 20 ms (160 samples), even with no payload, so the length is checked
  // before decoding: a small hostile file cannot demand gigabytes.
  static constexpr int MAX_AMR_SECONDS = 600;

  // The samples of an AMR file's bytes (its magic checked), or why there
  // are none: not AMR, longer than MAX_AMR_SECONDS, or no complete frame.
  struct AmrSamples {
    std::vector<float> samples;
    std::string error;  // empty on success
  };
  static AmrSamples DecodeAmrFile(std::span<const uint8_t> bytes);

  std::shared_ptr<engine::AudioClip> recordClip;
  std::vector<float> recordSample;
  int recordLength = 0;
  float startRecordTime = 0;
  int minRecordTime = 0;
  int maxRecordTime = 0;
};

}  // namespace tessera
