#pragma once
// Shared fixture pieces for the io tests: a scratch folder per test and a
// recorder of the engine log with the facade's files turned off.

#include <cstdint>
#include <string_view>
#include <vector>

#include "logging/game_debug.h"
#include "testing/log_capture.h"
#include "testing/scratch_folder.h"

namespace tessera::testing {

// The facade's own files stay off, so a test writes nothing outside its
// scratch folder.
class LogRecorder : public LogCapture {
 public:
  LogRecorder() {
    GameDebug::SetWriteLog(false);
    GameDebug::SetWriteError(false);
  }
  ~LogRecorder() { GameDebug::Reset(); }
};

inline std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace tessera::testing
