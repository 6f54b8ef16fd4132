// libFuzzer target: the data-table reader (tag, zip archive, entry).
#include "fuzz/data_table/data_table_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tessera::fuzz::ReadTableInput({data, size});
  return 0;
}
