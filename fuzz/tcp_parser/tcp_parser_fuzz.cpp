// Feeds arbitrary byte streams to the packet parser in chunks of arbitrary
// sizes and compares what it cuts with a reference cut (tcp_parser_check.h).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "fuzz/tcp_parser/tcp_parser_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (auto failure = tessera::fuzz::CheckTcpParser(std::span(data, size))) {
    std::fprintf(stderr, "tcp_parser: %s\n", failure->c_str());
    std::abort();
  }
  return 0;
}
