#include "engine/runtimes/spine/animation_state.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/runtimes/spine/skeleton.h"
#include "engine/runtimes/spine/tests/spine_fixture.h"

namespace tessera::engine::spine {
namespace {

// Durations in the sample: idle 1 s, walk 0.5 s, wave 1.5 s. Frames of
// 0.125 s keep the arithmetic exact.
constexpr float kFrame = 0.125f;

class AnimationStateTest : public ::testing::Test {
 protected:
  // Records "frame:kind:animation" for every notification of `entry`.
  void Watch(TrackEntry& entry) {
    auto note = [this](const char* kind) {
      return [this, kind](TrackEntry& e) {
        log.push_back(std::to_string(frame) + ":" + kind + ":" + e.animation().name);
      };
    };
    entry.OnStart(note("start"));
    entry.OnComplete(note("complete"));
    entry.OnEnd(note("end"));
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      ++frame;
      state.Update(kFrame);
    }
  }

  std::shared_ptr<SkeletonData> data = testing::LoadHero();
  AnimationState state{data};
  int frame = 0;
  std::vector<std::string> log;
};

TEST_F(AnimationStateTest, QueuedEntriesStartWhenTheEntryBeforeThemEnds) {
  Watch(state.SetAnimation(0, "walk", false));
  Watch(state.AddAnimation(0, "idle", false, 0));  // after walk's 0.5 s
  // A positive delay counts from the start of the entry before (idle).
  Watch(state.AddAnimation(0, "wave", true, 0.25f));
  EXPECT_EQ(state.QueuedCount(0), 2u);
  Frames(12);
  EXPECT_EQ(log, (std::vector<std::string>{"1:start:walk", "4:complete:walk", "4:end:walk", "4:start:idle",
                                           "6:end:idle", "6:start:wave"}));
  EXPECT_EQ(state.GetCurrent(0)->animation().name, "wave");
  EXPECT_FLOAT_EQ(state.GetCurrent(0)->trackTime(), 6 * kFrame);
  log.clear();
  Frames(12);  // wave loops every 1.5 s: once more here
  EXPECT_EQ(log, (std::vector<std::string>{"18:complete:wave"}));
}

TEST_F(AnimationStateTest, ALoopingEntryCompletesEveryLoopAndQueuesAfterItsCurrentLoop) {
  Watch(state.SetAnimation(0, "walk", true));
  Frames(3);
  Watch(state.AddAnimation(0, "idle", false, 0));  // at the end of the first loop
  Frames(7);
  EXPECT_EQ(log, (std::vector<std::string>{"1:start:walk", "4:complete:walk", "4:end:walk", "4:start:idle"}));
  log.clear();
  Frames(2);
  EXPECT_EQ(log, (std::vector<std::string>{"12:complete:idle"}));  // idle started at 0 s of frame 4
}

TEST_F(AnimationStateTest, TimeScalesAndDelaysOnAnEmptyTrack) {
  TrackEntry& wave = state.AddAnimation(1, "wave", false, 0.25f);  // waits 2 frames
  Watch(wave);
  Frames(1);
  EXPECT_TRUE(log.empty());
  Frames(1);
  EXPECT_EQ(log, std::vector<std::string>{"2:start:wave"});
  EXPECT_FLOAT_EQ(wave.trackTime(), 0);
  Frames(1);
  EXPECT_FLOAT_EQ(wave.trackTime(), kFrame);

  state.timeScale = 0;  // frozen
  Frames(4);
  EXPECT_FLOAT_EQ(wave.trackTime(), kFrame);
  state.timeScale = -1;  // time never runs backwards
  Frames(1);
  EXPECT_FLOAT_EQ(wave.trackTime(), kFrame);
  state.timeScale = 2;
  wave.timeScale = 0.5f;
  Frames(2);
  EXPECT_FLOAT_EQ(wave.trackTime(), 3 * kFrame);
  EXPECT_EQ(state.GetCurrent(0), nullptr);
  EXPECT_EQ(state.TrackCount(), 2);
}

TEST_F(AnimationStateTest, UnknownNamesAndTracksAreRefusedAndChangeNothing) {
  state.SetAnimation(0, "idle", true);
  EXPECT_THROW(state.SetAnimation(0, "fly", true), std::invalid_argument);
  EXPECT_THROW(state.AddAnimation(0, "fly", true, 0), std::invalid_argument);
  EXPECT_THROW(state.SetAnimation(-1, "idle", true), std::invalid_argument);
  EXPECT_THROW(state.SetAnimation(1 << 30, "idle", true), std::invalid_argument);
  EXPECT_EQ(state.GetCurrent(0)->animation().name, "idle");
  EXPECT_EQ(state.QueuedCount(0), 0u);
}

TEST_F(AnimationStateTest, ListenersMayChangeTheStateWhileTheyAreTold) {
  TrackEntry& walk = state.SetAnimation(0, "walk", false);
  Watch(walk);
  walk.OnComplete([this](TrackEntry&) { Watch(state.SetAnimation(0, "wave", false)); });
  Frames(5);
  // The replacement is told about in the same delivery: walk ends, wave waits for the next update to start.
  EXPECT_EQ(log, (std::vector<std::string>{"1:start:walk", "4:complete:walk", "4:end:walk", "5:start:wave"}));
  EXPECT_EQ(state.GetCurrent(0)->animation().name, "wave");
}

TEST_F(AnimationStateTest, ApplyPosesTheTracksAndClearingEndsEverything) {
  Skeleton skeleton(data);
  Watch(state.SetAnimation(0, "walk", true));
  Watch(state.AddAnimation(0, "idle", true, 0));
  Frames(1);
  state.Apply(skeleton);
  EXPECT_FLOAT_EQ(skeleton.FindBone("hip")->x, 5 - 4 + 8 * 0.5f);  // halfway from -4 to 4
  state.ClearTracks();
  skeleton.SetToSetupPose();
  EXPECT_FLOAT_EQ(skeleton.FindBone("hip")->x, 5);
  Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"1:start:walk", "2:end:walk", "2:end:idle"}));
  EXPECT_EQ(state.GetCurrent(0), nullptr);
}

}  // namespace
}  // namespace tessera::engine::spine
