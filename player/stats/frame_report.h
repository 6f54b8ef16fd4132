#pragma once
// FrameReport: what the player makes of each frame's figures. The frame
// statistics (debugger/frame_stats.h) go to the log once a second of game
// time with --stats, and fill the window overlay's pages: page 1 the same
// figures, an item a line; page 2 the leak census (boot/utils/leak_census.h):
// the handles scripts hold by class, where destroyed objects are still
// kept, and the script functions native objects hold. The census is taken
// when its page is shown and then once a second while it stays shown.
//
//   FrameReport report(options.stats, window.get());
//   window->PumpEvents();  report.BeforeStep();
//   eng.Step(dt);          report.AfterStep(wallTime, dt);
//
// Main thread only; the window, when given, must outlive it.

#include <chrono>
#include <string>
#include <vector>

#include "debugger/frame_stats.h"

namespace tessera::player {

class WindowPlayer;

class FrameReport {
 public:
  static constexpr int STATS_PAGE = 1;
  static constexpr int CENSUS_PAGE = 2;
  static constexpr std::size_t MAX_LISTED = 12;  // rows of one kind on the census page

  FrameReport(bool logStats, WindowPlayer* window);

  void BeforeStep();
  void AfterStep(std::chrono::steady_clock::duration wall, float gameSeconds);

  // The lines of the pages as the overlay shows them.
  static std::vector<std::string> StatsPage(const std::string& statsLine);
  static std::vector<std::string> CensusPage();

 private:
  void FillShownPage();

  debugger::FrameStats stats_;
  bool logStats_;
  WindowPlayer* window_;
  int drawnBefore_ = 0;
  int filledPage_ = 0;
  bool secondEnded_ = false;
};

}  // namespace tessera::player
