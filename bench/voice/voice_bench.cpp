// AMR-NB encoding of 60 s of 8 kHz speech (the recorded phrase repeated):
//   AmrDLL::Encode        the voice service's encoder
//   opencore direct       Encoder_Interface_* on the same frames, with the
//                         same float to 16-bit conversion
// Goal: AmrDLL within 1.1x of the direct calls.

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

extern "C" {
#include <opencore-amrnb/interf_enc.h>
}

#include "engine/audio/wav_file.h"
#include "platform/voice/amr_dll.h"

namespace {

const std::vector<float>& Speech() {
  static const std::vector<float> samples = [] {
    std::ifstream in(TESSERA_SOURCE_DIR "/platform/voice/tests/data/speech_phrase_8k.wav", std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto phrase = tessera::engine::ParseWav(bytes).audio.samples;
    std::vector<float> out(60 * 8000, 0.0f);
    // Wraps around the phrase to fill 60 * 8000 = 480,000 samples. An empty phrase skips the loop,
    // which avoids a remainder by zero and leaves silence.
    for (size_t i = 0; i < out.size() && !phrase.empty(); ++i) out[i] = phrase[i % phrase.size()];
    return out;
  }();
  return samples;
}

void AmrDllEncode(benchmark::State& state) {
  const auto& speech = Speech();
  for (auto _ : state) {
    auto frames = tessera::AmrDLL::Encode(speech, int(speech.size()));
    benchmark::DoNotOptimize(frames.data());
  }
  // Items are samples in both benchmarks, so their rates compare directly.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(speech.size()));
}
BENCHMARK(AmrDllEncode)->Unit(benchmark::kMillisecond);

void OpencoreDirect(benchmark::State& state) {
  const auto& speech = Speech();
  for (auto _ : state) {
    std::vector<uint8_t> out;
    // 480,000 / 160 = 3000 frames of 32 bytes, the size of an MR122 frame with its header byte:
    // 96,000 bytes, so out does not reallocate while it grows.
    out.reserve(speech.size() / 160 * 32);
    // Created and released in each iteration, so each starts from a fresh encoder state and the
    // setup is part of the time.
    void* encoder = Encoder_Interface_init(0);
    short pcm[160];
    unsigned char frame[256];
    // A frame is 160 samples, 20 ms at 8 kHz. Only whole frames are encoded; 480,000 divides
    // evenly, so no sample is dropped.
    for (size_t at = 0; at + 160 <= speech.size(); at += 160) {
      for (int i = 0; i < 160; ++i) pcm[i] = short(speech[at + size_t(i)] * 32767.0f);
      int n = Encoder_Interface_Encode(encoder, MR122, pcm, frame, 0);
      out.insert(out.end(), frame, frame + n);
    }
    Encoder_Interface_exit(encoder);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(speech.size()));
}
BENCHMARK(OpencoreDirect)->Unit(benchmark::kMillisecond);

}  // namespace
