#pragma once
// A misbehaviour the test server can show on a path, so clients can be
// tested against the failures real CDNs and networks produce. Several
// aspects may be combined; they apply in this order: delay, then a
// replacement answer (status or HTML page), else the body with trickle,
// stall, drop and corruption applied to the bytes of this response.
//
// Text form (command line, control endpoint), comma-separated items:
//   delay=MS  status=CODE  html  stall=BYTES  drop=BYTES  corrupt[=OFFSET]
//   chunk=BYTES  chunkdelay=MS  paced  times=N
// e.g. "status=503,times=2" fails the next two requests with 503.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessera::testing {

struct Fault {
  // Wait this long before answering (ended early when the server stops or
  // stalls are released).
  std::chrono::milliseconds delay{0};
  // Answer this HTTP status with a short text body instead of the file.
  std::optional<int> status;
  // Answer 200 with an HTML page instead of the file (a portal or error page).
  bool htmlPage = false;
  // Send the headers and this many body bytes, then nothing until the stall
  // is released or the server stops; then close the connection.
  std::optional<size_t> stallAfter;
  // Send the headers and this many body bytes, then close the connection.
  std::optional<size_t> dropAfter;
  // Invert the byte at this body offset and every 4096th byte after it.
  std::optional<size_t> corruptFrom;
  // Send the body in pieces of this size with a pause between them.
  size_t chunkBytes = 0;
  std::chrono::milliseconds chunkDelay{0};
  // Send each piece after the first only when the test allows one
  // (TestServer::AllowPieces), so a test decides when bytes arrive.
  bool paced = false;
  // Applies to the next `times` requests of the path, then goes away; 0 = always.
  int times = 0;

  // The text form of the fault ("stall=100,times=1").
  std::string ToString() const;
};

// Parses the text form; on failure returns nullopt and sets `error`.
std::optional<Fault> ParseFault(std::string_view text, std::string* error);

}  // namespace tessera::testing
