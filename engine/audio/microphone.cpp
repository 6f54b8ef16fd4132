/*
 * Records one microphone stream per engine into a clip, fed by an SDL capture or by a WAV file
 * paced by the engine clock. The clip is not filled in the background: each query goes through
 * Current, which copies in the samples due since the last call and drops a recording that is full
 * or whose clip was destroyed. The configuration lives in the same per-engine state, and Start
 * consults it to pick the source.
 */
#include "engine/audio/microphone.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "engine/audio/audio_config.h"
#include "engine/audio/sound_card.h"
#include "engine/audio/wav_file.h"
#include "engine/core/per_engine.h"
#include "engine/engine.h"
#include "engine/log/engine_log.h"

namespace tessera::engine {
namespace {

constexpr std::string_view kWavDevicePrefix = "wav:";

struct Recording {
  std::shared_ptr<AudioClip> clip;
  bool loop = false;
  double startTime = 0;
  int64_t heard = 0;  // sample frames delivered since the start
  int position = 0;   // where the next sample goes in the clip
  std::vector<float> wav;  // WAV source: the whole recording at the clip's rate
  std::unique_ptr<sound_card::Capture> capture;
};

struct State {
  AudioConfig config;
  std::optional<Recording> recording;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    // The recording may own an open capture device, so it goes before SDL's audio is shut down.
    recording.reset();
    sound_card::Close();
  }
};

State& TheState() { return PerEngine<State>(); }

double Now() {
  Engine* engine = Engine::TryCurrent();
  return engine ? engine->time().realtimeSinceStartup() : 0.0;
}

bool UsesSoundCard(const AudioConfig& config) {
  if (config.microphone == MicrophoneSource::SoundCard) return true;
  return config.microphone == MicrophoneSource::Auto && !sound_card::Devices(true).empty();
}

std::string WavDeviceName(const AudioConfig& config) {
  return std::string(kWavDevicePrefix) + std::filesystem::path(config.microphoneWav).filename().string();
}

// The WAV file as one channel at `frequency` (linear interpolation).
std::optional<std::vector<float>> LoadWav(const std::string& path, int frequency) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    EngineLog::LogWarning("Microphone: cannot open " + path);
    return std::nullopt;
  }
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  WavResult parsed = ParseWav(bytes);
  if (!parsed.ok()) {
    EngineLog::LogWarning("Microphone: " + path + ": " + parsed.error);
    return std::nullopt;
  }
  const WavAudio& audio = parsed.audio;
  const int frames = audio.frames();
  std::vector<float> mono(size_t(frames), 0.0f);
  for (int f = 0; f < frames; ++f) {
    float sum = 0;
    for (int c = 0; c < audio.channels; ++c) sum += audio.samples[size_t(f) * size_t(audio.channels) + size_t(c)];
    mono[size_t(f)] = sum / float(audio.channels);
  }
  if (audio.sampleRate == frequency || frames == 0) return mono;
  // From 48000 to 16000 Hz step is 3, so 4800 frames become 1600; from 8000 to 16000 it is 0.5 and
  // out[1] is the mean of mono[0] and mono[1].
  const double step = double(audio.sampleRate) / double(frequency);
  const size_t outFrames = size_t(double(frames) / step);
  std::vector<float> out(outFrames);
  for (size_t i = 0; i < outFrames; ++i) {
    double at = double(i) * step;
    size_t a = size_t(at);
    size_t b = std::min(a + 1, size_t(frames) - 1);
    float t = float(at - double(a));
    out[i] = mono[a] * (1 - t) + mono[b] * t;
  }
  return out;
}

// Brings the clip up to the current real time.
void Advance(Recording& r) {
  const int length = r.clip->samples();
  // After 0.5 s at 16000 Hz, 8000 frames are due; with 7200 heard, 800 are added now.
  const int64_t due = int64_t((Now() - r.startTime) * double(r.clip->frequency()));
  int64_t count = due - r.heard;
  if (!r.loop) count = std::min<int64_t>(count, length - r.position);
  // A capture is drained even when the clock asks for nothing, since the device sets its own pace.
  if (count <= 0 && !r.capture) return;

  std::vector<float> fresh;
  if (r.capture) {
    r.capture->Drain(fresh);
    if (!r.loop && int64_t(fresh.size()) > length - r.position) fresh.resize(size_t(length - r.position));
  } else {
    fresh.assign(size_t(count), 0.0f);
    for (int64_t i = 0; i < count; ++i) {
      // Read by heard, not position, so a looping clip goes on through the file instead of
      // repeating its start; past the file's end the zeros stay as silence.
      int64_t at = r.heard + i;
      if (at < int64_t(r.wav.size())) fresh[size_t(i)] = r.wav[size_t(at)];
    }
  }
  if (fresh.empty()) return;
  // Only the last clip length of samples can be kept by a looping clip.
  std::span<const float> keep(fresh);
  int64_t skipped = 0;
  if (keep.size() > size_t(length)) {
    // Length 16000, position 1000 and 40000 fresh samples: 24000 are skipped and writing starts at
    // 25000 % 16000 = 9000, which is also the new position, 41000 % 16000.
    skipped = int64_t(keep.size()) - length;
    keep = keep.subspan(size_t(skipped));
  }
  r.clip->SetData(keep, int((r.position + skipped) % length));
  r.heard += int64_t(fresh.size());
  r.position = int((r.position + int64_t(fresh.size())) % length);
  // Without looping, fresh was cut to the room left, so a remainder of 0 means the end was hit
  // exactly. Setting position to length makes IsLive false.
  if (!r.loop && r.position == 0) {  // full: the device stops by itself
    r.position = length;
    r.capture.reset();
  }
}

bool IsLive(const Recording& r) { return r.clip && !r.clip->IsDestroyed() && (r.loop || r.position < r.clip->samples()); }

Recording* Current() {
  auto& recording = TheState().recording;
  if (!recording) return nullptr;
  // Checked before Advance as well, because a destroyed clip has no samples and Advance takes
  // remainders by the length.
  if (IsLive(*recording)) Advance(*recording);
  // A clip filled just now ends here, so GetPosition answers 0 and not the clip's length.
  if (!IsLive(*recording)) {
    recording.reset();
    return nullptr;
  }
  return &*recording;
}

}  // namespace

void Audio::Configure(AudioConfig config) {
  State& state = TheState();
  state.recording.reset();
  sound_card::Close();
  state.config = std::move(config);
}

void Audio::SetMicrophoneWav(std::string path) { TheState().config.microphoneWav = std::move(path); }

const AudioConfig& Audio::config() { return TheState().config; }

std::vector<std::string> Microphone::devices() {
  const AudioConfig& config = TheState().config;
  if (config.microphone == MicrophoneSource::None) return {};
  if (UsesSoundCard(config)) return sound_card::Devices(true);
  if (config.microphone != MicrophoneSource::SoundCard && !config.microphoneWav.empty())
    return {WavDeviceName(config)};
  return {};
}

std::shared_ptr<AudioClip> Microphone::Start(std::string_view device, bool loop, int lengthSec, int frequency) {
  State& state = TheState();
  state.recording.reset();
  // Multiplied in 64 bits so that large arguments cannot wrap; up to 2^30 samples the product fits
  // the int passed to Create.
  if (lengthSec <= 0 || frequency <= 0 || int64_t(lengthSec) * frequency > int64_t(1) << 30) return nullptr;
  std::vector<std::string> names = devices();
  if (names.empty()) return nullptr;
  if (!device.empty() && std::find(names.begin(), names.end(), device) == names.end()) return nullptr;

  Recording r;
  if (UsesSoundCard(state.config)) {
    r.capture = sound_card::Capture::Open(std::string(device), frequency);
    if (!r.capture) return nullptr;
  } else {
    auto wav = LoadWav(state.config.microphoneWav, frequency);
    if (!wav) return nullptr;
    r.wav = std::move(*wav);
  }
  // Made once the source is ready, so a failed Start leaves no clip on the engine's kept list.
  r.clip = AudioClip::Create("Microphone", lengthSec * frequency, 1, frequency, false);
  r.loop = loop;
  r.startTime = Now();
  state.recording = std::move(r);
  return state.recording->clip;
}

void Microphone::End(std::string_view /*device*/) {
  // Current brings the clip up to date before the recording goes, so the last samples are not
  // lost.
  if (Current()) TheState().recording.reset();
}

bool Microphone::IsRecording(std::string_view /*device*/) { return Current() != nullptr; }

int Microphone::GetPosition(std::string_view /*device*/) {
  Recording* r = Current();
  return r ? r->position : 0;
}

}  // namespace tessera::engine
