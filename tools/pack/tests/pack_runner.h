#pragma once
// Runs tessera-pack through its entry point with captured output, for tests.

#include <sstream>
#include <string>
#include <vector>

#include "tools/pack/pack_main.h"

namespace tessera::pack::testing {

struct PackRun {
  int code;
  std::string out, err;
};

// `args` without the program name.
inline PackRun RunPack(std::vector<std::string> args) {
  args.insert(args.begin(), "tessera-pack");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  int code = PackMain(int(argv.size()), argv.data(), Console{out, err, false});
  return {code, out.str(), err.str()};
}

}  // namespace tessera::pack::testing
