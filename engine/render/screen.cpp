/*
 * Keeps the size, density, orientation and sleep timeout in one record per engine, which the
 * static accessors read and write; the setters only store values.
 */
#include "engine/render/screen.h"

#include <algorithm>

#include "engine/core/per_engine.h"

namespace tessera::engine {
namespace {

struct ScreenState {
  int width = 1280;
  int height = 720;
  float dpi = 96;
  ScreenOrientation orientation = ScreenOrientation::LandscapeLeft;
  int sleepTimeout = -2;  // the system setting
};
ScreenState& State() { return PerEngine<ScreenState>(); }

}  // namespace

int Screen::width() { return State().width; }
int Screen::height() { return State().height; }
float Screen::dpi() { return State().dpi; }
// Raises each side to at least one pixel: SetResolution(0, -5) stores 1 x 1, so the stored size is
// never zero or negative.
void Screen::SetResolution(int width, int height) {
  State().width = std::max(width, 1);
  State().height = std::max(height, 1);
}
void Screen::set_dpi(float dpi) { State().dpi = dpi; }
ScreenOrientation Screen::orientation() { return State().orientation; }
void Screen::set_orientation(ScreenOrientation o) { State().orientation = o; }
int Screen::sleepTimeout() { return State().sleepTimeout; }
void Screen::set_sleepTimeout(int seconds) { State().sleepTimeout = seconds; }

}  // namespace tessera::engine
