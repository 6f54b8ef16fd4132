/*
 * Checks the clock's tick arithmetic against fixed instants, its use of the process time zone, and
 * the interval log of GameWatch. The arithmetic cases pass both instant and offset, so the
 * machine's zone does not matter to them. The zone test has to change TZ for the whole process,
 * which ZoneOverride undoes when its scope ends.
 */
#include "timing/script_clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "timing/game_watch.h"
#include "testing/log_capture.h"

namespace tessera {
namespace {

using namespace std::chrono;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// Sets the process time zone for the life of the object.
class ZoneOverride {
 public:
  explicit ZoneOverride(const char* zone) {
    // Copied at once, because setenv may invalidate the pointer getenv returned. An unset TZ
    // leaves `previous_` without a value, so the destructor can tell it from one set to an empty
    // string.
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneOverride() {
    if (previous_) {
      setenv("TZ", previous_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> previous_;
};

TEST(ScriptClock, CountsHundredNanosecondTicksFromYearOneInLocalTime) {
  struct Case {
    sys_time<nanoseconds> utc;
    seconds offset;
    int64_t ticks;
  };
  // The clock counts whole 100 ns ticks: 1234567 ns become 12345 and the last 67 ns are cut.
  const sys_time<nanoseconds> leapNoon{seconds{1709210096} + nanoseconds{1234567}};  // 2024-02-29 12:34:56.001234567Z
  const Case cases[] = {
      {sys_time<nanoseconds>{}, seconds{0}, ScriptClock::UNIX_EPOCH_TICKS},
      {leapNoon, seconds{0}, 638448068960012345},
      {leapNoon, hours{8}, 638448068960012345 + 8 * 3600 * ScriptClock::TICKS_PER_SECOND},
      {sys_time<nanoseconds>{seconds{-1}}, hours{-5}, ScriptClock::UNIX_EPOCH_TICKS - 18001 * ScriptClock::TICKS_PER_SECOND},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScriptClock::LocalTicks(time_point_cast<system_clock::duration>(c.utc), c.offset), c.ticks);
  }
  EXPECT_EQ(ScriptClock::ToSeconds(638448068960012345), 63844806896);
  EXPECT_EQ(ScriptClock::ToMilliseconds(638448068960012345), 63844806896001);
}

TEST(ScriptClock, FollowsTheLocalTimeZone) {
  const auto now = system_clock::now();
  {
    // POSIX zone strings count hours west of UTC, so XST-8 lies eight hours ahead and YST+5 five
    // behind.
    ZoneOverride zone("XST-8");
    EXPECT_EQ(ScriptClock::UtcOffset(now), hours{8});
    const int64_t before = ScriptClock::LocalTicks(now, hours{8});
    const int64_t ticks = ScriptClock::GetTicks();
    EXPECT_GE(ticks, before);
    EXPECT_LT(ticks, before + 60 * ScriptClock::TICKS_PER_SECOND);
  }
  ZoneOverride zone("YST+5");
  EXPECT_EQ(ScriptClock::UtcOffset(now), hours{-5});
  const int64_t s = ScriptClock::GetTickS();
  const int64_t ms = ScriptClock::GetTickMS();
  // Seconds are read first, so the milliseconds may already fall in the next second.
  EXPECT_GE(ms / 1000, s);
  EXPECT_LE(ms / 1000, s + 1);
}

TEST(GameWatch, LogsTheIntervalOncePerStart) {
  engine::Engine engine;
  tessera::testing::LogCapture log;
  GameWatch::EndWatch("never started");
  GameWatch::StartWatch("load");
  GameWatch::StartWatch("load");  // restarts
  GameWatch::EndWatch("load");
  // The call before used up the start, so this one logs nothing.
  GameWatch::EndWatch("load");
  EXPECT_THAT(log.Of(engine::LogKind::Log), ElementsAre(MatchesRegex("Tag:load  Interval:[0-9]+ms")));
}

}  // namespace
}  // namespace tessera
