#pragma once
// The microphone: records into an AudioClip of a given length and rate.
// The source is chosen by Audio::Configure (audio_config.h): the sound card
// through SDL, or a WAV file played in step with the engine's real-time
// clock. One recording at a time.
//
// The clip's contents are brought up to date whenever the microphone is
// asked something (IsRecording, GetPosition, End): ask before reading the
// clip to see everything "heard" up to the current frame. Without looping,
// recording stops by itself once the clip is full.
//
// Static, main thread only; a running recording is dropped when the engine
// is torn down.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace tessera::engine {

class Microphone {
 public:
  // Names of the recording devices (empty: no microphone).
  static std::vector<std::string> devices();

  // Starts recording on `device` (empty: the default device) into a new
  // clip named "Microphone" of lengthSec × frequency samples, one channel
  // (kept by the engine like every created clip: destroy it when done).
  // Null when there is no such device, the sizes are not positive, or the
  // device cannot be opened. A running recording is ended first.
  static std::shared_ptr<AudioClip> Start(std::string_view device, bool loop, int lengthSec, int frequency);
  static void End(std::string_view device);
  static bool IsRecording(std::string_view device);
  // The sample frame the recording writes next (0 when not recording).
  static int GetPosition(std::string_view device);
};

}  // namespace tessera::engine
