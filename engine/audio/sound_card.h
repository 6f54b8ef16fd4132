#pragma once
// The sound card through SDL2's audio subsystem (internal to engine/audio).
// SDL is initialised on first use and shut down by Close(); without an audio
// driver every query answers "none". The capture and mixing callbacks run on
// SDL's audio thread and exchange samples under a lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tessera::engine::sound_card {

// Names of the capture (or output) devices; empty without a sound card.
std::vector<std::string> Devices(bool capture);

// One open capture device delivering mono float samples at `frequency`.
class Capture {
 public:
  // Null when the device cannot be opened. An empty name is the default device.
  static std::unique_ptr<Capture> Open(const std::string& device, int frequency);
  Capture() = default;  // use Open
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  // Moves the samples captured since the last call to the end of `out`.
  void Drain(std::vector<float>& out);

 private:
  static void Callback(void* self, uint8_t* stream, int length);
  uint32_t device_ = 0;
  std::mutex mutex_;
  std::vector<float> captured_;
};

// Mixing of playing voices to the default output device.
struct Voice {
  std::shared_ptr<const std::vector<float>> samples;  // interleaved
  int channels = 1;
  int frequency = 44100;
  bool loop = false;
  float volume = 1.0f;
};
// An id for Stop, or 0 when there is no output device.
uint64_t Play(Voice voice);
void Stop(uint64_t id);

// Closes every device and shuts SDL's audio down.
void Close();

}  // namespace tessera::engine::sound_card
