// libFuzzer target: zip extraction of arbitrary bytes.
#include <unistd.h>

#include "fuzz/zip_extract/zip_extract_input.h"

// Hands each libFuzzer input to ExtractOneInput, in a temporary folder named after the process id
// so that parallel fuzzing processes keep apart.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path work =
      std::filesystem::temp_directory_path() / ("tessera_fuzz_zip_" + std::to_string(getpid()));
  tessera::fuzz::ExtractOneInput({data, size}, work);
  return 0;
}
