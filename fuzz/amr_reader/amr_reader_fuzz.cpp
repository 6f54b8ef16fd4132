// libFuzzer target: received AMR voice files of arbitrary bytes.
#include "fuzz/amr_reader/amr_reader_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tessera::fuzz::ReadAmrInput({data, size});
  return 0;
}
