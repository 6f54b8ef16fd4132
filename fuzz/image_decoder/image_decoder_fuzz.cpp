// libFuzzer target: picked pictures of arbitrary bytes.
#include "fuzz/image_decoder/image_decoder_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tessera::fuzz::DecodeImageInput({data, size});
  return 0;
}
