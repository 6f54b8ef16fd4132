/*
 * Redraws one terminal line in place: a carriage return restarts the line on each update, and
 * finishing erases it if anything was drawn.
 */
#include "tools/pack/progress_bar.h"

#include <unistd.h>

#include <fmt/format.h>

namespace tessera::pack {

ProgressBar::ProgressBar(std::ostream& out, bool isTerminal, std::string label)
    : out_(out), enabled_(isTerminal), label_(std::move(label)) {}

bool ProgressBar::StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void ProgressBar::Update(size_t done, size_t total) {
  if (!enabled_ || total == 0) return;
  int percent = int(done * 100 / total);
  // With 1000 items, 10 to 19 all give 1%, so 11 to 19 draw nothing. The last step is let through
  // even when its percentage is unchanged.
  if (percent == lastPercent_ && done != total) return;
  lastPercent_ = percent;
  constexpr int WIDTH = 30;
  int filled = int(done * WIDTH / total);
  out_ << fmt::format("\r[{}{}] {:3}%  {}/{} {}", std::string(size_t(filled), '#'), std::string(size_t(WIDTH - filled), ' '),
                      percent, done, total, label_)
       << std::flush;
  drawn_ = true;
}

void ProgressBar::Finish() {
  // The destructor calls this too; once the flag is cleared, a second call writes nothing.
  if (!drawn_) return;
  out_ << "\r\x1b[2K" << std::flush;  // clear the line
  drawn_ = false;
}

}  // namespace tessera::pack
