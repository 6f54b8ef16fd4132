// libFuzzer target: WAV files of arbitrary bytes.
#include "fuzz/wav_reader/wav_reader_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tessera::fuzz::ReadWavInput({data, size});
  return 0;
}
