/*
 * Collects the figures of a frame between BeforeStep and AfterStep and turns them into overlay
 * pages and a log line. AfterStep closes the frame and marks the end of a second of figures; the
 * next BeforeStep acts on that mark, or on a change of page, by refilling the page on show.
 * Without a window no page is filled and the figures serve only the log.
 */
#include "player/stats/frame_report.h"

#include "boot/lua_host/lua_main.h"
#include "boot/utils/leak_census.h"
#include "logging/game_debug.h"
#include "player/window/window_player.h"

namespace tessera::player {
namespace {

constexpr const char* kStatsTitle = "frame statistics (F3: leak census)";
constexpr const char* kCensusTitle = "leak census (F3: hide)";

// Lists at most FrameReport::MAX_LISTED rows, then how many more there are.
template <class Rows, class Text>
void AddRows(std::vector<std::string>& lines, const Rows& rows, Text text) {
  std::size_t shown = 0;
  for (const auto& row : rows) {
    // The count is tested before the row is added: of 15 rows, 12 are listed and the thirteenth
    // pass writes "... and 3 more".
    if (shown++ == FrameReport::MAX_LISTED) {
      lines.push_back("  ... and " + std::to_string(rows.size() - FrameReport::MAX_LISTED) + " more");
      break;
    }
    lines.push_back("  " + text(row));
  }
  if (rows.empty()) lines.push_back("  none");
}

}  // namespace

FrameReport::FrameReport(bool logStats, WindowPlayer* window) : logStats_(logStats), window_(window) {
  LuaMain::TimeScriptCalls(true);
  if (window_) window_->overlay().set_pageCount(CENSUS_PAGE);
}

std::vector<std::string> FrameReport::StatsPage(const std::string& statsLine) {
  std::vector<std::string> lines{kStatsTitle};
  constexpr std::string_view kPrefix = "stats: ", kHandles = "handles ";
  std::string_view rest(statsLine);
  if (!rest.starts_with(kPrefix)) {
    lines.push_back("(gathering the first second)");
    return lines;
  }
  rest.remove_prefix(kPrefix.size());
  // An item a line; the handles by class, the last item, stay on one.
  while (!rest.empty()) {
    const auto comma = rest.find(", ");
    // The handles test comes first because that item has commas of its own: "stats: a, b, handles
    // X 1, Y 2" gives the lines "a", "b" and "handles X 1, Y 2".
    if (rest.starts_with(kHandles) || comma == std::string_view::npos) {
      lines.emplace_back(rest);
      break;
    }
    lines.emplace_back(rest.substr(0, comma));
    rest.remove_prefix(comma + 2);
  }
  return lines;
}

std::vector<std::string> FrameReport::CensusPage() {
  std::vector<std::string> lines{kCensusTitle};
  const LuaMain* host = LuaMain::Instance();
  if (host == nullptr || host->luaState() == nullptr) {
    lines.push_back("(no script host)");
    return lines;
  }
  const LeakCensus census = TakeLeakCensus(*host->luaState());
  lines.push_back("handles scripts hold, by class:");
  AddRows(lines, census.classes, [](const LeakCensus::ClassCount& c) {
    return c.name + " " + std::to_string(c.alive) +
           (c.destroyed > 0 ? " (" + std::to_string(c.destroyed) + " destroyed)" : std::string());
  });
  lines.push_back("destroyed objects still kept:");
  AddRows(lines, census.destroyed, [](const LeakCensus::GoneHandle& d) { return d.className + " at " + d.path; });
  lines.push_back("script functions native objects hold:");
  AddRows(lines, census.callbacks, [](const LeakCensus::HeldFunction& f) {
    return f.text + (f.ownerDestroyed ? " (holder destroyed)" : "");
  });
  return lines;
}

void FrameReport::FillShownPage() {
  auto& overlay = window_->overlay();
  const int page = overlay.page();
  if (page == STATS_PAGE) overlay.SetLines(page, StatsPage(stats_.line()));
  if (page == CENSUS_PAGE) overlay.SetLines(page, CensusPage());
  // Page 0 gets no lines but is still recorded, so a page shown again later counts as a change and
  // is filled afresh.
  filledPage_ = page;
}

void FrameReport::BeforeStep() {
  if (window_ == nullptr) return;
  drawnBefore_ = window_->framesDrawn();
  // Runs after the window's events are pumped and before the step, so a page just switched to has
  // its lines in the same frame.
  if (window_->overlay().page() != filledPage_ || secondEnded_) FillShownPage();
  secondEnded_ = false;
}

void FrameReport::AfterStep(std::chrono::steady_clock::duration wall, float gameSeconds) {
  // The count taken in BeforeStep tells whether this step drew anything; a step that drew nothing
  // adds no drawing figures, yet still counts as a frame below.
  if (window_ && window_->framesDrawn() > drawnBefore_) {
    const auto& drawn = window_->drawer().lastFrame();
    stats_.AddDrawn(drawn.batches, drawn.triangles / 2);
  }
  if (!stats_.EndFrame(std::chrono::duration<double>(wall).count(), gameSeconds)) return;
  secondEnded_ = true;
  if (logStats_) GameDebug::Log(stats_.line());
}

}  // namespace tessera::player
