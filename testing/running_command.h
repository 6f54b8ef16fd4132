#pragma once
// Starts a command line through the shell as a user would and reads what it
// prints while it runs, so a test can act on a line (click a window, write
// a file) and wait for the answer, driven by the output, never by time.

#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace tessera::testing {

class RunningCommand {
 public:
  // `command` is a program with its arguments, after any VAR=value
  // assignments; stdout and stderr together. The shell gives way to the
  // program (exec), so a signal reaches the program itself.
  explicit RunningCommand(const std::string& command);
  ~RunningCommand();  // ends a command still running (SIGKILL) and waits for it
  RunningCommand(const RunningCommand&) = delete;
  RunningCommand& operator=(const RunningCommand&) = delete;

  // Reads until a line containing `text` is printed and answers it; nullopt
  // when the output ends first. Lines already read are not searched again.
  std::optional<std::string> WaitForLine(std::string_view text);
  void Signal(int signal) const;
  // Reads the rest of the output; the exit status, -1 when ended by a signal.
  int Wait();

  // Everything read so far.
  const std::string& output() const { return output_; }

 private:
  bool ReadMore();

  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
  size_t searched_ = 0;  // output_ before this offset has been searched
  std::optional<int> status_;
};

}  // namespace tessera::testing
