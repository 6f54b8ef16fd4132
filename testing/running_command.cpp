/*
 * Runs a command in a forked child whose stdout and stderr share one pipe, and collects what it
 * prints. WaitForLine and Wait both pull from the pipe through ReadMore, which appends to output_
 * and closes the pipe at its end; status_ is set once the child has been reaped.
 */
#include "testing/running_command.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace tessera::testing {

RunningCommand::RunningCommand(const std::string& command) {
  int fds[2];
  if (pipe(fds) != 0) return;
  // env runs leading VAR=value assignments, then becomes the program.
  const std::string line = "exec env " + command;
  pid_ = fork();
  if (pid_ == 0) {
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    // Reached when exec fails. _exit skips the exit handlers and buffered output copied from the
    // parent.
    _exit(127);
  }
  // The parent's write end must go, or reading would not see the end of the output.
  close(fds[1]);
  out_ = fds[0];
  if (pid_ < 0) {
    close(out_);
    out_ = -1;
  }
}

RunningCommand::~RunningCommand() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    Wait();
  }
  if (out_ >= 0) close(out_);
}

bool RunningCommand::ReadMore() {
  if (out_ < 0) return false;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t n = read(out_, buffer.data(), buffer.size());
    if (n > 0) {
      output_.append(buffer.data(), static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    close(out_);
    out_ = -1;
    return false;
  }
}

std::optional<std::string> RunningCommand::WaitForLine(std::string_view text) {
  for (;;) {
    // Only whole lines: a line still being printed is searched once it ends.
    for (size_t end; (end = output_.find('\n', searched_)) != std::string::npos; searched_ = end + 1) {
      const std::string_view line(output_.data() + searched_, end - searched_);
      if (line.find(text) != std::string_view::npos) {
        std::string found(line);
        searched_ = end + 1;
        return found;
      }
    }
    if (!ReadMore()) return std::nullopt;
  }
}

void RunningCommand::Signal(int signal) const {
  // A reaped process id may belong to another process, so no signal is sent once status_ is set.
  if (pid_ > 0 && !status_) kill(pid_, signal);
}

int RunningCommand::Wait() {
  // Drained first: a child blocked on a full pipe would not exit.
  while (ReadMore()) {
  }
  if (!status_ && pid_ > 0) {
    int raw = 0;
    while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  return status_.value_or(-1);
}

}  // namespace tessera::testing
