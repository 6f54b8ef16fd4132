/*
 * Runs PackMain on the standard streams and returns its result as the exit status.
 */
#include <iostream>

#include "tools/pack/pack_main.h"
#include "tools/pack/progress_bar.h"

int main(int argc, char** argv) {
  using namespace tessera::pack;
  return PackMain(argc, argv, Console{std::cout, std::cerr, ProgressBar::StdoutIsTerminal()});
}
