/*
 * Tests the WAV writer and reader, audio clips, the microphone and audio sources. Samples come
 * from a generated ramp, which is encoded to WAV bytes and parsed back, or written to a temporary
 * file that serves as the microphone. The tests move time by stepping the engine, so recording and
 * playback positions can be worked out beforehand. The last test runs stored inputs through the
 * WAV reader.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/audio/audio_config.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/microphone.h"
#include "engine/audio/wav_file.h"
#include "engine/engine.h"
#include "engine/scene/scene_object.h"

using namespace tessera::engine;

namespace {

// The value rises by 37 from sample to sample and wraps within -10000 to 9999. As 37 and 20000
// share no factor, it repeats only after 20000 samples, so a sample taken from the wrong place in
// a 16000-sample file shows up.
std::vector<int16_t> Ramp(size_t n, int channels = 1) {
  std::vector<int16_t> v(n * size_t(channels));
  for (size_t i = 0; i < v.size(); ++i) v[i] = int16_t((int(i) * 37) % 20000 - 10000);
  return v;
}

// Overwrites four bytes in place, low byte first; at + 3 must lie inside the buffer.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

TEST(WavFileTest, WritesTheCanonicalHeaderAndReadsItBack) {
  auto pcm = Ramp(8000);
  auto bytes = EncodeWavPcm16(pcm, 1, 8000);
  ASSERT_EQ(bytes.size(), 44u + 16000u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16, 16036);
  EXPECT_EQ(bytes[40] | bytes[41] << 8 | bytes[42] << 16, 16000);
  EXPECT_EQ(bytes[28] | bytes[29] << 8, 16000);  // byte rate
  EXPECT_EQ(bytes[32], 2);                       // block size

  WavResult read = ParseWav(bytes);
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(read.audio.channels, 1);
  EXPECT_EQ(read.audio.sampleRate, 8000);
  ASSERT_EQ(read.audio.samples.size(), pcm.size());
  for (size_t i = 0; i < pcm.size(); i += 97) EXPECT_FLOAT_EQ(read.audio.samples[i], pcm[i] / 32768.0f);
}

TEST(WavFileTest, OtherSampleFormatsAndChunkLayouts) {
  // 24-bit stereo with a "LIST" chunk of odd size (padded) before the data.
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                            1,   0,   2,   0,   0x44, 0xAC, 0, 0, 0, 0, 0, 0, 6, 0, 24, 0,
                            'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0,
                            'd', 'a', 't', 'a', 12, 0, 0, 0,
                            0, 0, 0x40, 0, 0, 0xC0, /* frame 1 */ 0xFF, 0xFF, 0x7F, 0, 0, 0x80};
  // The LIST chunk at byte 36 holds 3 bytes and one of padding, so data starts at 36 + 8 + 4 = 48.
  // The RIFF size and the byte rate are zero here, and the reader does not look at them.
  WavResult r = ParseWav(b);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.audio.channels, 2);
  EXPECT_EQ(r.audio.sampleRate, 44100);
  ASSERT_EQ(r.audio.samples.size(), 4u);
  // Bytes 0, 0, 0x40 are 0x400000, and 4194304 / 8388608 = 0.5; 0xC00000 has its sign bit set and
  // gives -0.5.
  EXPECT_FLOAT_EQ(r.audio.samples[0], 0.5f);
  EXPECT_FLOAT_EQ(r.audio.samples[1], -0.5f);
  EXPECT_NEAR(r.audio.samples[2], 1.0f, 1e-6);
  EXPECT_FLOAT_EQ(r.audio.samples[3], -1.0f);

  // A data length that runs past the file is cut to the whole frames present.
  auto good = EncodeWavPcm16(Ramp(10), 1, 8000);
  auto overrun = good;
  // Offset 40 is the data length. Of the 20 sample bytes 19 will remain, and 19 / 2 gives 9 whole
  // frames.
  Put32(overrun, 40, 0x7FFFFFF0);
  overrun.pop_back();  // and a half frame at the end
  WavResult cut = ParseWav(overrun);
  ASSERT_TRUE(cut.ok()) << cut.error;
  EXPECT_EQ(cut.audio.samples.size(), 9u);
}

TEST(WavFileTest, DamagedHeadersAreErrors) {
  auto good = EncodeWavPcm16(Ramp(10), 1, 8000);
  // Each case changes one thing in a good file. The fmt chunk starts at byte 12, with its length
  // at 16 and its body from 20: format 20, channels 22, rate 24, block size 32, bits 34. Cutting
  // to 36 bytes leaves fmt without data, and renaming fmt makes the reader meet data first.
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* error;
  } cases[] = {
      {"empty", [](auto& b) { b.clear(); }, "WAV: not a RIFF/WAVE file"},
      {"not wave", [](auto& b) { b[8] = 'X'; }, "WAV: not a RIFF/WAVE file"},
      {"no data", [](auto& b) { b.resize(36); }, "WAV: no data chunk"},
      {"short fmt", [](auto& b) { Put32(b, 16, 8); }, "WAV: fmt chunk too short"},
      {"compressed", [](auto& b) { b[20] = 2; }, "WAV: unsupported sample format 2"},
      {"12 bits", [](auto& b) { b[34] = 12; }, "WAV: unsupported sample size of 12 bits"},
      {"no channels", [](auto& b) { b[22] = 0; }, "WAV: bad channel count 0"},
      {"zero rate", [](auto& b) { Put32(b, 24, 0); }, "WAV: bad sample rate 0"},
      {"block size", [](auto& b) { b[32] = 4; }, "WAV: block size does not match the sample format"},
      {"data first", [](auto& b) { b[12] = 'x'; }, "WAV: data chunk before the fmt chunk"},
  };
  for (auto& c : cases) {
    auto bytes = good;
    c.damage(bytes);
    EXPECT_EQ(ParseWav(bytes).error, c.error) << c.name;
  }
}

TEST(AudioClipTest, FilesBecomeClips) {
  // 200 interleaved values in two channels, so samples() gives 100: it counts frames.
  auto wav = EncodeWavPcm16(Ramp(100, 2), 2, 22050);
  auto clip = AudioClip::FromFile("voice", wav);
  ASSERT_TRUE(clip) << clip.error();
  EXPECT_EQ(clip.value()->samples(), 100);
  EXPECT_EQ(clip.value()->channels(), 2);
  EXPECT_EQ(clip.value()->frequency(), 22050);
  EXPECT_EQ(clip.value()->encoding(), "pcm");
  std::vector<uint8_t> ogg = {'O', 'g', 'g', 'S', 0, 2};
  auto kept = AudioClip::FromFile("music", ogg);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept.value()->encoding(), "ogg");
  EXPECT_EQ(kept.value()->encodedBytes().size(), 6u);
  wav[22] = 0;  // no channels
  EXPECT_EQ(AudioClip::FromFile("bad", wav).error(), "WAV: bad channel count 0");
  EXPECT_FALSE(AudioClip::FromFile("text", std::vector<uint8_t>{'h', 'i'}));
}

class MicrophoneTest : public ::testing::Test {
 protected:
  // The members are initialised before this body runs, so the directory name and the engine exist
  // by now. The file holds 16000 samples at 8000 Hz, two seconds, longer than the one-second clips
  // recorded from it.
  MicrophoneTest() {
    std::filesystem::create_directories(dir);
    pcm = Ramp(16000);
    WriteWav("voice.wav", pcm, 8000);
    Audio::Configure({.microphone = MicrophoneSource::WavFile, .microphoneWav = (dir / "voice.wav").string(),
                      .soundCardOutput = false});
  }
  ~MicrophoneTest() override { std::filesystem::remove_all(dir); }

  void WriteWav(const std::string& name, const std::vector<int16_t>& samples, int rate, int channels = 1) {
    auto bytes = EncodeWavPcm16(samples, channels, rate);
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // method returns.
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }

  // The process id keeps test processes that run at the same time apart.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tessera_audio_" + std::to_string(::getpid()));
  std::vector<int16_t> pcm;
  Engine engine;
};

TEST_F(MicrophoneTest, WavSourceRecordsInStepWithTheClockAndStopsWhenFull) {
  ASSERT_EQ(Microphone::devices(), std::vector<std::string>{"wav:voice.wav"});
  auto clip = Microphone::Start("", false, 1, 8000);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->samples(), 8000);
  EXPECT_EQ(clip->frequency(), 8000);
  EXPECT_TRUE(Microphone::IsRecording(""));
  EXPECT_EQ(Microphone::GetPosition(""), 0);
  engine.Step(0.25f);
  EXPECT_EQ(Microphone::GetPosition(""), 2000);
  std::vector<float> got(2000);
  clip->GetData(got, 0);
  for (size_t i = 0; i < got.size(); i += 101) EXPECT_FLOAT_EQ(got[i], pcm[i] / 32768.0f);
  engine.Step(0.5f);
  EXPECT_EQ(Microphone::GetPosition(""), 6000);
  engine.Step(0.5f);  // past the clip's length: full, stopped by itself
  EXPECT_FALSE(Microphone::IsRecording(""));
  EXPECT_EQ(Microphone::GetPosition(""), 0);
  // Stopping leaves the clip readable; 2000 samples from 6000 on end at 7999, the clip's last.
  clip->GetData(got, 6000);
  EXPECT_FLOAT_EQ(got[1999], pcm[7999] / 32768.0f);
}

TEST_F(MicrophoneTest, LoopingWrapsAndEndStops) {
  auto clip = Microphone::Start("", true, 1, 8000);
  // 1.25 s is 10000 samples; in a clip of 8000 the write position wraps to 2000, and samples 0 to
  // 1999 now hold the file's 8000 to 9999.
  engine.Step(1.25f);
  EXPECT_TRUE(Microphone::IsRecording(""));
  EXPECT_EQ(Microphone::GetPosition(""), 2000);
  std::vector<float> first(1);
  clip->GetData(first, 0);
  EXPECT_FLOAT_EQ(first[0], pcm[8000] / 32768.0f);  // overwritten by the second second
  Microphone::End("");
  EXPECT_FALSE(Microphone::IsRecording(""));
  EXPECT_FALSE(Microphone::Start("no such device", false, 1, 8000));
}

TEST_F(MicrophoneTest, OtherRatesAndChannelsAreConvertedAndSilenceFollowsTheFile) {
  std::vector<int16_t> stereo(16000 * 2);
  // Left alternates between 0 and 8000 and right stays at 8000, so the mix to one channel is 4000
  // at even source frames and 8000 at odd ones.
  for (size_t i = 0; i < 16000; ++i) {
    stereo[2 * i] = int16_t(i % 2 ? 8000 : 0);
    stereo[2 * i + 1] = 8000;
  }
  WriteWav("stereo16k.wav", stereo, 16000, 2);
  Audio::Configure({.microphone = MicrophoneSource::WavFile, .microphoneWav = (dir / "stereo16k.wav").string()});
  auto clip = Microphone::Start("", false, 2, 8000);
  ASSERT_TRUE(clip);
  engine.Step(2.0f);
  EXPECT_FALSE(Microphone::IsRecording(""));  // brings the clip up to date: full
  std::vector<float> got(16000);
  clip->GetData(got, 0);
  EXPECT_FLOAT_EQ(got[100], 4000 / 32768.0f);  // (0 + 8000) / 2 at every even source sample
  // Sample 12000 at 8000 Hz lies 1.5 s in.
  EXPECT_FLOAT_EQ(got[12000], 0.0f);     // the 1 s file has ended
}

TEST_F(MicrophoneTest, NoMicrophoneWithoutASource) {
  Audio::Configure({.microphone = MicrophoneSource::None});
  EXPECT_TRUE(Microphone::devices().empty());
  EXPECT_FALSE(Microphone::Start("", false, 1, 8000));
  Audio::Configure({.microphone = MicrophoneSource::WavFile, .microphoneWav = (dir / "missing.wav").string()});
  EXPECT_EQ(Microphone::devices().size(), 1u);
  EXPECT_FALSE(Microphone::Start("", false, 1, 8000));  // listed, but the file cannot be read
}

TEST_F(MicrophoneTest, AudioSourcePlaysForTheClipsLength) {
  auto clip = AudioClip::Create("tone", 8000, 1, 8000);
  auto* source = SceneObject::Create("player")->AddComponent<AudioSource>();
  source->clip = clip;
  source->Play();
  EXPECT_TRUE(source->isPlaying());
  engine.Step(0.1f);
  for (int i = 0; i < 9; ++i) engine.Step(0.1f);
  // Ten steps of 0.1 s give 0.9, not 1.0: the first step after Play does not move the time. The
  // eleventh reaches the end of the one-second clip.
  EXPECT_NEAR(source->time(), 0.9f, 1e-4);
  EXPECT_TRUE(source->isPlaying());
  engine.Step(0.1f);
  EXPECT_FALSE(source->isPlaying());

  source->loop = true;
  source->Play();
  // Of 16 steps 15 count, 1.5 s, which in a one-second loop is 0.5.
  for (int i = 0; i < 16; ++i) engine.Step(0.1f);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_NEAR(source->time(), 0.5f, 1e-4);
}

}  // namespace

#include "fuzz/wav_reader/wav_reader_input.h"

namespace {

// The fuzz corpus (seeds and any crasher kept there) through the fuzz target's code.
TEST(WavCorpusTest, InputsEndWithoutHarm) {
  size_t count = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(TESSERA_SOURCE_DIR) / "fuzz/corpus/wav_reader")) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Nothing is compared here: what counts is that the call returns.
    tessera::fuzz::ReadWavInput(bytes);
    ++count;
  }
  // Without this an empty directory would pass.
  EXPECT_GT(count, 0u);
}

}  // namespace
