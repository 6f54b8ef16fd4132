#pragma once
// Real clicks in a test's window: X events sent with xdotool to the X server
// of DISPLAY, as a person's mouse would send them. Tests that click run only
// in their Xvfb runs (scripts/xvfb-test with SDL_VIDEODRIVER=x11), never on
// a developer's own screen.

#include <cstdlib>
#include <string>

namespace tessera::testing {

inline bool OnPrivateXServer() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  return std::getenv("DISPLAY") != nullptr && driver != nullptr && std::string(driver) == "x11";
}

// A left click at (x, y), pixels from the top-left corner of the window
// whose title starts with `title`; waits for that window to be shown. False
// when xdotool failed.
inline bool ClickInWindow(const std::string& title, int x, int y) {
  const std::string command = "xdotool search --sync --onlyvisible --name '^" + title + "' mousemove --window %1 " +
                              std::to_string(x) + " " + std::to_string(y) + " click 1";
  return std::system(command.c_str()) == 0;
}

}  // namespace tessera::testing
