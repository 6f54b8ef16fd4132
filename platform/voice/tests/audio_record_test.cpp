/*
 * Drives AudioRecord through the engine clock: a WAV file stands in for the microphone, stepping
 * the engine advances the recording, and the tests then read result codes, saved bytes, decoded
 * clips and log lines. Sample counts follow from the stepped time at 8 kHz, so most expectations
 * are exact. Only the lossy AMR round trip is compared by loudness. The last tests call the codec
 * directly for its framing and sample conversion, and run the stored corpus through the fuzz
 * target.
 */
#include "platform/voice/audio_record.h"

#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/audio/microphone.h"
#include "engine/scene/scene_object.h"
#include "platform/desktop_devices.h"
#include "platform/voice/amr_dll.h"
#include "voice_fixture.h"

using namespace tessera;
using voice_test::DataFile;
using voice_test::ReadBytes;

namespace {

// Root mean square of each 50 ms window.
std::vector<double> Envelope(std::span<const float> samples) {
  // 400 samples are 50 ms at 8 kHz. A shorter tail is left out: 21,920 samples give 54 windows,
  // and the last 320 samples are ignored.
  std::vector<double> env;
  for (size_t at = 0; at + 400 <= samples.size(); at += 400) {
    double sum = 0;
    for (size_t i = at; i < at + 400; ++i) sum += double(samples[i]) * samples[i];
    env.push_back(std::sqrt(sum / 400));
  }
  return env;
}

// Pearson correlation over the shorter common length: 1 means the same shape whatever the scale or
// offset. Both inputs must be non-empty and vary, because the result is divided by their spreads.
double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  size_t n = std::min(a.size(), b.size());
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
  ma /= double(n), mb /= double(n);
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < n; ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return sab / std::sqrt(saa * sbb);
}

class AudioRecordTest : public voice_test::VoiceFixture {
 protected:
  // The fixture base has already built the engine when this runs, so the instance is made inside a
  // live engine.
  AudioRecordTest() {
    AudioRecord::CreateInsatnce();
    record = AudioRecord::Instance();
  }
  AudioRecord* record = nullptr;
};

TEST_F(AudioRecordTest, SpokenPhraseSurvivesAmrAndWav) {
  ASSERT_EQ(record->StartRecord(1, 10), AudioRecord::SUCCESS);
  for (int i = 0; i < 11; ++i) engine.Step(0.25f);
  ASSERT_EQ(record->EndRecord(), AudioRecord::SUCCESS);
  EXPECT_EQ(record->recordLength, 22000);  // 2.75 s at 8 kHz
  // The sample buffer covers the whole 10 s clip, not just what was spoken; recordLength tells how
  // much of it is the recording.
  EXPECT_EQ(record->recordSample.size(), 80000u);

  auto amrPath = root / "out/voice.amr";
  ASSERT_TRUE(record->SaveToAmr(amrPath.string()));
  auto amr = ReadBytes(amrPath);
  // 22,000 samples hold 137 whole frames of 160; the remaining 80 samples are dropped. The file is
  // thus 6 + 137 * 32 = 4,390 bytes.
  EXPECT_EQ(amr.size(), 6u + 22000 / 160 * 32);  // 1,600 bytes per second
  EXPECT_EQ(std::string(amr.begin(), amr.begin() + 6), "#!AMR\n");
  // Stepping by 32 bytes lands on a frame header only while all frames before it have the same
  // size, so this checks the layout as well as the mode.
  for (size_t at = 6; at < amr.size(); at += 32) ASSERT_EQ(amr[at], 0x3C) << at;  // MR122, quality bit

  auto [code, clip] = record->GetClipAmr(amrPath.string());
  ASSERT_EQ(code, AudioRecord::SUCCESS);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->name(), "audio");
  EXPECT_EQ(clip->samples(), 22000 / 160 * 160);
  EXPECT_EQ(clip->channels(), 1);
  EXPECT_EQ(clip->frequency(), 8000);

  // Cut to the decoded length of 21,920 samples, so that both envelopes have 54 windows; the
  // energy loop below indexes both with one counter.
  std::span<const float> original(record->recordSample.data(), size_t(clip->samples()));
  auto before = Envelope(original);
  auto after = Envelope(clip->data());
  // The codec does not preserve the waveform sample by sample, so the loudness curve is compared
  // instead.
  EXPECT_GT(Correlation(before, after), 0.95);
  double energyBefore = 0, energyAfter = 0;
  for (size_t i = 0; i < before.size(); ++i) energyBefore += before[i] * before[i], energyAfter += after[i] * after[i];
  // Correlation ignores scale, so a recording decoded far too quiet or too loud would pass it; the
  // energy ratio, held between 0.75 and 1.25, catches that.
  EXPECT_NEAR(energyAfter / energyBefore, 1.0, 0.25);

  ASSERT_TRUE(record->SaveToWav("voice/last.wav"));
  auto wav = engine::ParseWav(ReadBytes(root / "voice/last.wav"));
  ASSERT_TRUE(wav.ok()) << wav.error;
  EXPECT_EQ(wav.audio.sampleRate, 8000);
  ASSERT_EQ(wav.audio.samples.size(), 22000u);
  // Parsed samples are scaled back by 32768 to recover the stored integers, which must equal the
  // codec's own conversion exactly.
  for (size_t i = 0; i < 22000; i += 7)
    ASSERT_EQ(std::lround(wav.audio.samples[i] * 32768), AmrDLL::ToPcm(record->recordSample[i])) << i;
}

TEST_F(AudioRecordTest, ShortSilentFullAndRepeatedRecordings) {
  // Nothing was started on this instance yet, so ending reports 2 rather than 5, and neither save
  // has a recording to write.
  EXPECT_EQ(record->EndRecord(), AudioRecord::NOT_STARTED);
  EXPECT_FALSE(record->SaveToAmr((root / "none.amr").string()));
  EXPECT_FALSE(record->SaveToWav("none.wav"));

  ASSERT_EQ(record->StartRecord(1, 10), AudioRecord::SUCCESS);
  RunFor(0.3f);
  EXPECT_EQ(record->StartRecord(1, 10), AudioRecord::ALREADY_RECORDING);  // the first one runs on
  RunFor(0.2f);
  EXPECT_EQ(record->EndRecord(), AudioRecord::TOO_SHORT);
  // 0.3 s and 0.2 s add up to 4,000 samples. Had the refused second start begun afresh, only the
  // 1,600 samples of the last 0.2 s would count.
  EXPECT_EQ(record->recordLength, 4000);
  // Ending a recording that is too short still stops it, so the second call finds nothing running.
  EXPECT_EQ(record->EndRecord(), AudioRecord::NOT_RECORDING);

  // Exactly one second: 50 frames of 32 bytes after the magic.
  ASSERT_EQ(record->StartRecord(1, 10), AudioRecord::SUCCESS);
  // Two steps of 0.5 s add up to exactly 1 s in floating point, which pins the limit: a recording
  // equal to the minimum is accepted.
  engine.Step(0.5f);
  engine.Step(0.5f);
  ASSERT_EQ(record->EndRecord(), AudioRecord::SUCCESS);
  ASSERT_TRUE(record->SaveToAmr((root / "one.amr").string()));
  EXPECT_EQ(std::filesystem::file_size(root / "one.amr"), 1606u);
  // Saving again, in either form, works on the same recording.
  ASSERT_TRUE(record->SaveToWav("one.wav"));
  // A 44-byte header and 8,000 samples of two bytes.
  EXPECT_EQ(std::filesystem::file_size(root / "one.wav"), 44u + 16000u);
  ASSERT_TRUE(record->SaveToAmr((root / "one.amr").string()));

  // The clip runs full at the maximum: the microphone has stopped by itself.
  ASSERT_EQ(record->StartRecord(1, 1), AudioRecord::SUCCESS);
  RunFor(1.5f);
  EXPECT_EQ(record->EndRecord(), AudioRecord::NOT_RECORDING);

  // A quiet room: faint noise and negative swings never pass the level.
  UseMicrophoneWav(MakeWav("quiet.wav", 24000, [](int i) { return i % 100 == 0 ? -20000 : (i % 7) * 4; }));
  // The largest positive value is 6 * 4 = 24, or about 0.0007 of full scale, below SILENCE_LEVEL.
  // The -20000 spikes would pass if magnitudes were compared, so this also pins that only positive
  // samples count.
  ASSERT_EQ(record->StartRecord(1, 10), AudioRecord::SUCCESS);
  RunFor(2.0f);
  EXPECT_EQ(record->EndRecord(), AudioRecord::SILENT);
}

// Without a sound card the desktop records the WAV file its settings name.
TEST_F(AudioRecordTest, DesktopSettingsNameTheMicrophoneFile) {
  // Replaces the WAV microphone that the fixture set up, so the desktop settings can take effect
  // below.
  engine::Audio::Configure({.soundCardOutput = false});
  if (!engine::Microphone::devices().empty()) GTEST_SKIP() << "this machine has a sound card";
  EXPECT_EQ(record->StartRecord(1, 10), AudioRecord::NO_MICROPHONE);
  DesktopDevices::SetSettings({.microphoneWav = DataFile("speech_phrase_8k.wav").string()});
  ASSERT_EQ(record->StartRecord(1, 10), AudioRecord::SUCCESS);
  RunFor(1.5f);
  EXPECT_EQ(record->EndRecord(), AudioRecord::SUCCESS);
  // A microphone set up on purpose is left alone.
  engine::Audio::Configure({.microphone = engine::MicrophoneSource::None});
  EXPECT_EQ(record->StartRecord(1, 10), AudioRecord::NO_MICROPHONE);
}

TEST_F(AudioRecordTest, NoMicrophoneAndTheLevelMeter) {
  engine::Audio::Configure({.microphone = engine::MicrophoneSource::None});
  EXPECT_EQ(record->StartRecord(1, 10), AudioRecord::NO_MICROPHONE);
  UseMicrophoneWav(root / "missing.wav");
  EXPECT_EQ(record->StartRecord(1, 10), AudioRecord::NO_MICROPHONE);  // listed but cannot start

  // Loud for the first 0.5 s, then alternating 8000 and -30000. Each window size below therefore
  // has a different known peak, and the larger negative samples must not win.
  UseMicrophoneWav(MakeWav("levels.wav", 16000, [](int i) { return i < 4000 ? 16000 : (i % 2 ? -30000 : 8000); }));
  EXPECT_EQ(record->GetRecordVolume(800), 0.0f);
  ASSERT_EQ(record->StartRecord(1, 10), AudioRecord::SUCCESS);
  EXPECT_EQ(record->GetRecordVolume(800), 0.0f);  // nothing written yet
  engine.Step(0.6f);                              // 4,800 samples: the last 800 are 8000 and -30000
  EXPECT_FLOAT_EQ(record->GetRecordVolume(800), 8000 / 32768.0f);
  // The last 1,000 of 4,800 samples start at 3,800, so 200 of them come from the loud part.
  EXPECT_FLOAT_EQ(record->GetRecordVolume(1000), 16000 / 32768.0f);
  EXPECT_FLOAT_EQ(record->GetRecordVolume(100000), 16000 / 32768.0f);  // bounded by the position
  AudioRecord::Release();  // the host's shutdown stops the recording
  EXPECT_FALSE(engine::Microphone::IsRecording(""));
  EXPECT_EQ(record->GetRecordVolume(800), 0.0f);
}

TEST_F(AudioRecordTest, LoadingAndPlayingReceivedFiles) {
  EXPECT_EQ(record->GetClipAmr("").first, AudioRecord::NO_FILE);
  EXPECT_EQ(record->GetClipAmr((root / "missing.amr").string()).first, AudioRecord::NO_FILE);
  EXPECT_EQ(record->PlayAmr(""), AudioRecord::NO_FILE);
  // An empty path or a missing file is reported by its code alone, without an error in the log.
  EXPECT_EQ(ErrorCount(), 0u);

  // An outside file: every mode, comfort-noise and no-data frames, a damaged
  // payload, a reserved frame type, and a last frame cut short.
  auto outside = DataFile("outside_mixed_modes.amr");
  auto [code, clip] = record->GetClipAmr(outside.string());
  ASSERT_EQ(code, AudioRecord::SUCCESS);
  EXPECT_GT(clip->samples(), 8000 * 3);
  EXPECT_EQ(clip->samples() % 160, 0);
  // The small margin above 1 allows for float rounding in decoded full-scale samples.
  EXPECT_TRUE(std::all_of(clip->data().begin(), clip->data().end(), [](float s) { return std::abs(s) <= 1.0001f; }));

  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } corrupt[] = {
      {"text", "hello world, not audio", " is not an AMR file"},
      {"magic only", "#!AMR\n", " holds no complete AMR frame"},
      {"cut first frame", std::string("#!AMR\n\x3C\x01\x02", 9), " holds no complete AMR frame"},
      // 30 kB of one-byte no-data frames would be 10 minutes and 2 s of samples.
      {"too long", "#!AMR\n" + std::string(30100, '\x7C'), " is longer than 600 seconds"},
  };
  // The cases overwrite the same path, so only the message text tells their log lines apart. The
  // log is checked before PlayAmr runs, so the line found there comes from GetClipAmr.
  for (const auto& c : corrupt) {
    auto path = root / "bad.amr";
    voice_test::WriteBytes(path, std::span(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()));
    auto [badCode, badClip] = record->GetClipAmr(path.string());
    EXPECT_EQ(badCode, AudioRecord::LOAD_FAILED) << c.name;
    EXPECT_FALSE(badClip) << c.name;
    EXPECT_TRUE(Logged(path.string() + c.message, engine::LogKind::Error)) << c.name;
    EXPECT_EQ(record->PlayAmr(path.string()), AudioRecord::LOAD_FAILED) << c.name;
  }

  ASSERT_EQ(record->PlayAmr(outside.string()), AudioRecord::SUCCESS);
  auto* player = engine::SceneObject::Find("amr audio");
  ASSERT_NE(player, nullptr);
  auto* source = player->GetComponent<engine::AudioSource>();
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_FALSE(source->loop);
  RunFor(1.0f);
  EXPECT_TRUE(engine::SceneObject::Find("amr audio"));
  // The clip is longer than 3 s, so it was still playing after the first second; running its full
  // length again leaves a second to spare. The length is read before the frames run, while the
  // player object still exists.
  RunFor(float(source->clip->length()));
  EXPECT_FALSE(engine::SceneObject::Find("amr audio"));  // removed once finished
}

TEST_F(AudioRecordTest, OneInstance) {
  // The fixture's constructor made the first instance, so this second call must log the error and
  // leave that one in place.
  AudioRecord::CreateInsatnce();
  EXPECT_TRUE(Logged("AudioRecord.Instance already exist", engine::LogKind::Error));
  EXPECT_EQ(AudioRecord::Instance(), record);
}

TEST(AmrDLLTest, FramingOfEncodeAndDecode) {
  EXPECT_TRUE(AmrDLL::Encode({}, 0).empty());
  std::vector<float> samples(250);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = std::sin(float(i) * 0.3f) * 0.5f;
  // One sample less than a frame encodes to nothing, with no padding.
  EXPECT_TRUE(AmrDLL::Encode(samples, 159).empty());
  auto one = AmrDLL::Encode(samples, 250);  // the last 90 samples are dropped
  ASSERT_EQ(one.size(), 32u);
  // The frame type sits in bits 3 to 6 of the header: 0x3C >> 3 & 15 is 7.
  EXPECT_EQ(one[0] >> 3 & 15, int(AmrDLL::Mode::MR122));

  EXPECT_TRUE(AmrDLL::Decode({}, 0).empty());
  std::vector<uint8_t> twoAndAHalf = one;
  twoAndAHalf.insert(twoAndAHalf.end(), one.begin(), one.end());
  twoAndAHalf.insert(twoAndAHalf.end(), one.begin(), one.begin() + 16);
  EXPECT_EQ(AmrDLL::Decode(twoAndAHalf, 0).size(), 320u);  // the cut frame is left out
  EXPECT_EQ(AmrDLL::Decode(twoAndAHalf, 32).size(), 160u);

  // 0.5 * 32767 is 16383.5, cut to 16383. The negative case shows that the cut is toward zero, as
  // rounding down would give -16384. Values beyond full scale are clamped, not wrapped.
  EXPECT_EQ(AmrDLL::ToPcm(0.5f), 16383);  // truncated toward zero
  EXPECT_EQ(AmrDLL::ToPcm(-0.5f), -16383);
  EXPECT_EQ(AmrDLL::ToPcm(3.0f), 32767);
  EXPECT_EQ(AmrDLL::ToPcm(-3.0f), -32768);
}

}  // namespace

#include "fuzz/amr_reader/amr_reader_input.h"

namespace {

// The fuzz corpus (seeds and any crasher kept there) through the fuzz target's code.
TEST(AmrCorpusTest, InputsEndWithoutHarm) {
  size_t count = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(TESSERA_SOURCE_DIR) / "fuzz/corpus/amr_reader")) {
    SCOPED_TRACE(entry.path().filename().string());
    tessera::fuzz::ReadAmrInput(ReadBytes(entry.path()));
    ++count;
  }
  // Without this check an empty corpus folder would pass unnoticed.
  EXPECT_GT(count, 0u);
}

}  // namespace
