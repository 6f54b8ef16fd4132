#pragma once
// A one-line progress bar for long work, drawn only when the output is a
// terminal: "[##########          ]  50%  70/140 compressing". Finish()
// clears the line. Nothing is written otherwise, so piped output stays clean.

#include <cstddef>
#include <ostream>
#include <string>

namespace tessera::pack {

class ProgressBar {
 public:
  ProgressBar(std::ostream& out, bool isTerminal, std::string label);
  ~ProgressBar() { Finish(); }
  void Update(size_t done, size_t total);
  void Finish();

  // True when the process's standard output is a terminal.
  static bool StdoutIsTerminal();

 private:
  std::ostream& out_;
  bool enabled_;
  bool drawn_ = false;
  int lastPercent_ = -1;
  std::string label_;
};

}  // namespace tessera::pack
