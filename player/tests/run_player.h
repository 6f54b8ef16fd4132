#pragma once
// Runs the real tessera-player binary (TESSERA_PLAYER) as a user would and
// keeps what it printed.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace tessera::player::testing {

struct RunResult {
  int status;
  std::string output;  // stdout and stderr
  bool Has(const std::string& text) const { return output.find(text) != std::string::npos; }
};

// `args` go to the player, or with `raw` form the whole command line.
inline RunResult RunPlayer(const std::string& args, bool raw = false) {
  std::string command = (raw ? args : std::string(TESSERA_PLAYER) + " " + args) + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  std::array<char, 4096> buffer{};
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
  int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace tessera::player::testing
