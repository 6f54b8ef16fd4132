#pragma once
// An engine with a data folder, the microphone fed from a WAV file, and the
// engine log's lines, for the voice tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/audio/audio_config.h"
#include "engine/audio/wav_file.h"
#include "engine/engine.h"
#include "testing/log_capture.h"

namespace tessera::voice_test {

inline std::filesystem::path DataFile(const std::string& name) {
  return std::filesystem::path(TESSERA_SOURCE_DIR) / "platform/voice/tests/data" / name;
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  // The temporary stream closes at the end of the statement, so the file can be read back right
  // after the call.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Usable as a test fixture (VoiceFixture) or as a member of another one.
class VoiceWorld {
 public:
  VoiceWorld() {
    UseMicrophoneWav(DataFile("speech_phrase_8k.wav"));
  }
  ~VoiceWorld() { std::filesystem::remove_all(root); }

  void UseMicrophoneWav(const std::filesystem::path& wav) {
    engine::Audio::Configure(
        {.microphone = engine::MicrophoneSource::WavFile, .microphoneWav = wav.string(), .soundCardOutput = false});
  }

  // A WAV file in the data folder filled by `sample(i)` (16-bit values).
  template <class F>
  std::filesystem::path MakeWav(const std::string& name, int count, F sample) {
    std::vector<int16_t> pcm(static_cast<size_t>(count));
    // `sample` must stay within -32768 to 32767, since the cast narrows.
    for (int i = 0; i < count; ++i) pcm[size_t(i)] = int16_t(sample(i));
    auto path = root / name;
    WriteBytes(path, engine::EncodeWavPcm16(pcm, 1, 8000));
    return path;
  }

  // Frames of 20 ms for `seconds` of engine time.
  void RunFor(float seconds) {
    // Adding 0.5 rounds to the nearest frame count; a quotient just below 15 for 0.3 s would
    // otherwise lose a frame.
    int frames = int(seconds / 0.02f + 0.5f);
    for (int i = 0; i < frames; ++i) engine.Step(0.02f);
  }

  bool Logged(std::string_view text, engine::LogKind kind) const {
    const auto found = log.Of(kind);
    return std::find(found.begin(), found.end(), text) != found.end();
  }
  size_t ErrorCount() const { return log.Errors().size(); }

  tessera::testing::LogCapture log;

  // Declared before the engine, which takes the path when it is built. Process id and test name
  // keep parallel runs apart. The name comes from the running test, so the object can only be made
  // inside one.
  std::filesystem::path root = [] {
    auto dir = std::filesystem::temp_directory_path() /
               ("tessera_voice_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
  }();
  engine::Engine engine{engine::EngineConfig{.dataFolder = root.string()}};
};

class VoiceFixture : public ::testing::Test, public VoiceWorld {};

}  // namespace tessera::voice_test
