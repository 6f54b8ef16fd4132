// Applies arbitrary deltas to arbitrary small bases, and round-trips
// arbitrary pairs of files through a delta (zstd_delta_input.h).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "fuzz/zstd_delta/zstd_delta_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path work =
      std::filesystem::temp_directory_path() / ("tessera_fuzz_delta_" + std::to_string(getpid()));
  if (auto failure = tessera::fuzz::CheckZstdDeltaInput({data, size}, work)) {
    std::fprintf(stderr, "zstd_delta: %s\n", failure->c_str());
    std::abort();
  }
  return 0;
}
