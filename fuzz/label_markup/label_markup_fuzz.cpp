// fuzz_label_markup: see label_markup_check.h.

#include <cstdlib>

#include "fuzz/label_markup/label_markup_check.h"

// Turns any failure message from the shared check into an abort, which libFuzzer reports.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first input, then reused.
  static const tessera::fuzz::LabelMarkupSetup setup;
  if (tessera::fuzz::CheckLabelMarkup(setup, {data, size})) std::abort();
  return 0;
}
