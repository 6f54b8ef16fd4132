// libFuzzer target: the script package loader (decrypt, parse, LZ4 entry reads).
#include "fuzz/script_package/script_package_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tessera::fuzz::LoadPackageInput({data, size});
  return 0;
}
