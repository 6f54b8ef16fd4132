// Reads arbitrary bytes as the delta document (res_delta_config_input.h).
#include <cstdio>
#include <cstdlib>

#include "fuzz/res_delta_config/res_delta_config_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (auto failure = tessera::fuzz::CheckResDeltaConfigInput({data, size})) {
    std::fprintf(stderr, "res_delta_config: %s\n", failure->c_str());
    std::abort();
  }
  return 0;
}
