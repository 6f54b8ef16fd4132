// libFuzzer target: merging a script patch into a package, as the client does.
#include "fuzz/script_patch/script_patch_input.h"
#include "logging/game_debug.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The merge report would be printed for every input.
  tessera::GameDebug::SetLogLevel(0);
  tessera::fuzz::MergePatchInput({data, size});
  return 0;
}
