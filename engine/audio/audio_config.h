#pragma once
// Where the engine's audio comes from and goes to on the desktop.
//
// Microphone: `SoundCard` records from the sound card through SDL; `WavFile`
// plays the WAV file `microphoneWav` into recordings as if it were spoken
// into the microphone, in step with the engine's real-time clock (so
// headless runs and tests record real audio, frame by frame); `Auto` uses
// the sound card when SDL finds a capture device, else the WAV file when
// one is named, else there is no microphone; `None` has no microphone.
//
// Output: with `soundCardOutput`, playing sources are mixed to the sound
// card when SDL finds an output device; playback otherwise runs on the
// engine clock alone (positions and ends behave the same).
//
// Static, main thread only; back to the defaults when an engine is torn down.

#include <string>

namespace tessera::engine {

enum class MicrophoneSource { Auto, SoundCard, WavFile, None };

struct AudioConfig {
  MicrophoneSource microphone = MicrophoneSource::Auto;
  std::string microphoneWav;
  bool soundCardOutput = true;
};

class Audio {
 public:
  // Stops a running recording and every sound-card stream.
  static void Configure(AudioConfig config);
  // Names the microphone's WAV file and nothing else: playing sounds and a
  // running recording go on (the next recording reads the new file).
  static void SetMicrophoneWav(std::string path);
  static const AudioConfig& config();
};

}  // namespace tessera::engine
