/*
 * Plays voices and records samples through SDL. The first voice opens a stereo float output device
 * whose callback, on SDL's audio thread, resamples the voices and adds them up, while each capture
 * gathers samples in its own callback until they are drained. The mixer and each capture have a
 * mutex for what their callback shares with the callers. Closing stops the output device, drops
 * the voices and shuts the subsystem down, so a later call starts it afresh.
 */
#include "engine/audio/sound_card.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace tessera::engine::sound_card {
namespace {

// Whether SDL's audio subsystem is up (main thread).
bool& Initialised() {
  static bool initialised = false;
  return initialised;
}

// A failed start is not remembered, so the next call tries again.
bool Init() {
  if (Initialised()) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  Initialised() = true;
  return true;
}

// The output mixer: one device opened on the first voice, closed with Close().
struct Mixer {
  // Guards voices and nextId. The callback reads obtained without it, which works because SDL
  // fills obtained before the device is unpaused.
  std::mutex mutex;
  SDL_AudioDeviceID device = 0;
  SDL_AudioSpec obtained{};
  struct Playing {
    Voice voice;
    double position = 0;  // in source sample frames
  };
  std::map<uint64_t, Playing> voices;
  uint64_t nextId = 1;

  static void Callback(void* self, uint8_t* stream, int length) {
    auto& mixer = *static_cast<Mixer*>(self);
    auto* out = reinterpret_cast<float*>(stream);
    const int channels = mixer.obtained.channels;
    const int frames = length / int(sizeof(float)) / channels;
    // Voices are added to the buffer below, so it has to start silent.
    std::fill(out, out + frames * channels, 0.0f);
    std::lock_guard lock(mixer.mutex);
    for (auto it = mixer.voices.begin(); it != mixer.voices.end();) {
      auto& [voice, position] = it->second;
      const auto& src = *voice.samples;
      const size_t srcFrames = src.size() / size_t(voice.channels);
      // Source frames per output frame: a 22050 Hz voice on a 44100 Hz device steps by 0.5, so its
      // frames are heard twice each.
      const double step = double(voice.frequency) / double(mixer.obtained.freq);
      bool ended = srcFrames == 0;
      for (int f = 0; f < frames && !ended; ++f) {
        size_t at = size_t(position);
        for (int c = 0; c < channels; ++c) {
          // A mono voice goes to every output channel; one with fewer channels than the device
          // repeats its last.
          int sc = voice.channels == 1 ? 0 : std::min(c, voice.channels - 1);
          out[f * channels + c] += src[at * size_t(voice.channels) + size_t(sc)] * voice.volume;
        }
        position += step;
        if (size_t(position) >= srcFrames) {
          // Subtracting the length keeps the fraction: 100.5 in a 100-frame loop goes on at 0.5.
          if (voice.loop) position -= double(srcFrames);
          else ended = true;
        }
      }
      it = ended ? mixer.voices.erase(it) : std::next(it);
    }
  }
};

Mixer& TheMixer() {
  static Mixer mixer;
  return mixer;
}

}  // namespace

std::vector<std::string> Devices(bool capture) {
  std::vector<std::string> names;
  if (!Init()) return names;
  int count = SDL_GetNumAudioDevices(capture ? 1 : 0);
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, capture ? 1 : 0);
    names.emplace_back(name ? name : "");
  }
  return names;
}

std::unique_ptr<Capture> Capture::Open(const std::string& device, int frequency) {
  if (!Init()) return nullptr;
  auto capture = std::make_unique<Capture>();
  SDL_AudioSpec want{};
  want.freq = frequency;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = &Capture::Callback;
  want.userdata = capture.get();
  SDL_AudioSpec have{};
  // With no allowed changes SDL converts to the wanted format, so the callback can take the stream
  // as mono floats at the asked rate.
  capture->device_ = SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 1, &want, &have, 0);
  if (capture->device_ == 0) return nullptr;
  SDL_PauseAudioDevice(capture->device_, 0);
  return capture;
}

Capture::~Capture() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
}

void Capture::Callback(void* self, uint8_t* stream, int length) {
  auto& capture = *static_cast<Capture*>(self);
  const auto* samples = reinterpret_cast<const float*>(stream);
  std::lock_guard lock(capture.mutex_);
  capture.captured_.insert(capture.captured_.end(), samples, samples + length / int(sizeof(float)));
}

void Capture::Drain(std::vector<float>& out) {
  std::lock_guard lock(mutex_);
  out.insert(out.end(), captured_.begin(), captured_.end());
  captured_.clear();
}

uint64_t Play(Voice voice) {
  if (!voice.samples || voice.channels < 1 || voice.frequency < 1) return 0;
  Mixer& mixer = TheMixer();
  if (mixer.device == 0) {
    if (!Init() || SDL_GetNumAudioDevices(0) <= 0) return 0;
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &Mixer::Callback;
    want.userdata = &mixer;
    mixer.device = SDL_OpenAudioDevice(nullptr, 0, &want, &mixer.obtained, 0);
    if (mixer.device == 0) return 0;
    SDL_PauseAudioDevice(mixer.device, 0);
  }
  std::lock_guard lock(mixer.mutex);
  uint64_t id = mixer.nextId++;
  mixer.voices[id] = Mixer::Playing{std::move(voice), 0.0};
  return id;
}

void Stop(uint64_t id) {
  Mixer& mixer = TheMixer();
  std::lock_guard lock(mixer.mutex);
  mixer.voices.erase(id);
}

void Close() {
  Mixer& mixer = TheMixer();
  // Closed before the lock is taken: the callback takes the same lock, so waiting for it while
  // holding the lock would deadlock.
  if (mixer.device != 0) {
    SDL_CloseAudioDevice(mixer.device);  // waits for the callback to return
    mixer.device = 0;
  }
  {
    std::lock_guard lock(mixer.mutex);
    // nextId goes on counting, so an id from before Close cannot stop a newer voice.
    mixer.voices.clear();
  }
  if (Initialised()) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    Initialised() = false;
  }
}

}  // namespace tessera::engine::sound_card
