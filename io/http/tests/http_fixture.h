#pragma once
// A loopback test server over a temporary folder, an engine, and the
// engine log's lines, for the HTTP service tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "logging/game_debug.h"
#include "engine/engine.h"
#include "engine/web/step_until.h"
#include "testing/log_capture.h"
#include "testing/scratch_folder.h"
#include "testing/test_server.h"

namespace tessera::http_test {

// The i / 509 term breaks the 256-byte cycle of i * 13, so shifted or repeated blocks show up.
// Byte 509 is 6617 + 1 = 6618, which is 218 modulo 256 instead of 217.
inline std::string Pattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 13 + i / 509);
  return data;
}

class HttpFixture : public ::testing::Test {
 protected:

  void Write(const std::string& name, std::string_view data) {
    std::filesystem::create_directories((root / name).parent_path());
    std::ofstream(root / name, std::ios::binary) << data;
  }

  bool Pump(const std::function<bool()>& done, float frameSeconds = 0.02f) {
    return engine::StepUntil(engine, done, frameSeconds);
  }

  std::vector<std::string> Log() const { return log_.Messages(); }
  bool Logged(std::string_view line) const { return log_.Has(line); }
  size_t CountLogged(std::string_view line) const { return log_.Count(line); }

 private:
  tessera::testing::LogCapture log_;
  tessera::testing::ScratchFolder scratch_;

 protected:
  std::filesystem::path root = scratch_.path();
  tessera::testing::TestServer server{{.root = root}};
  // After the server: destroyed first, so client connections close before the server stops.
  engine::Engine engine;
};

}  // namespace tessera::http_test
