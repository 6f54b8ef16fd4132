// Sequences: placement, callbacks on the timeline, loops and kills, stepped
// frame by frame.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log/engine_log.h"
#include "engine/runtimes/tween/sequence.h"
#include "engine/runtimes/tween/tween_manager.h"
#include "engine/runtimes/tween/tween_shortcuts.h"
#include "engine/scene/scene_object.h"
#include "testing/log_capture.h"

namespace tessera::engine::tween {
namespace {

class SequenceTest : public ::testing::Test {
 protected:
  std::shared_ptr<Tweener> Linear(Transform& t, Vector3 to, float seconds) {
    auto tween = LocalMove(t, to, seconds);
    tween->SetEase(Ease::Linear);
    return tween;
  }
  float X() const { return hero->transform().localPosition().x; }
  float Y() const { return hero->transform().localPosition().y; }

  Engine engine;
  SceneObject* hero = SceneObject::Create("Hero");
};

TEST_F(SequenceTest, AppendJoinIntervalAndCallbacksPlayInTimelineOrder) {
  std::vector<std::string> calls;
  auto seq = Sequence::Create();
  // The second move reads its start position when it begins at 0.75 s, not when it is placed.
  // Starting from the x of 0 at placement, it would give x 0.5 at 1.0 s instead of the expected 1.
  seq->Append(Linear(hero->transform(), {1, 0, 0}, 0.5f))                       // 0.0 - 0.5
      .AppendCallback([&] { calls.push_back("after-x@" + std::to_string(X())); })  // 0.5
      .AppendInterval(0.25f)                                                       // 0.5 - 0.75
      .Append(Linear(hero->transform(), {1, 2, 0}, 0.5f))                          // 0.75 - 1.25
      .Join(Value(0, 1, 0.25f, [&](float v) { calls.push_back("value " + std::to_string(v)); }))
      .InsertCallback(0, [&] { calls.push_back("begin"); });
  seq->OnComplete([&] { calls.push_back("complete"); });
  EXPECT_EQ(1.25f, seq->Duration());
  EXPECT_EQ(1u, TweenManager::Instance().ActiveCount()) << "children are driven by the sequence";

  std::vector<std::pair<float, float>> positions;
  for (int i = 0; i < 6; ++i) {
    engine.Step(0.25f);
    positions.emplace_back(X(), Y());
  }
  EXPECT_EQ((std::vector<std::pair<float, float>>{{0.5f, 0}, {1, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 2}}), positions);
  // The callback at 0.5 s already reads x as 1, so the child ending there is applied before the
  // callback runs. The joined value is seen only at 0.75 s and 1.0 s, its two ends, so its ease
  // does not matter.
  EXPECT_EQ((std::vector<std::string>{"begin", "after-x@1.000000", "value 0.000000", "value 1.000000", "complete"}),
            calls);
  EXPECT_FALSE(seq->IsActive());
}

TEST_F(SequenceTest, RestartLoopsRewindChildrenAndReplayCallbacks) {
  int begins = 0, steps = 0;
  auto seq = Sequence::Create();
  seq->Append(Linear(hero->transform(), {1, 0, 0}, 0.5f)).InsertCallback(0, [&] { ++begins; });
  seq->SetLoops(2).OnStepComplete([&] { ++steps; });
  std::vector<float> xs;
  for (int i = 0; i < 5; ++i) {
    engine.Step(0.25f);
    xs.push_back(X());
  }
  // The frame at 0.5 s lands on the loop boundary and counts as the start of loop two: x is back
  // at 0 and the callback at 0 fires again. Only the last loop shows its end value.
  EXPECT_EQ((std::vector<float>{0.5f, 0, 0.5f, 1, 1}), xs);
  EXPECT_EQ(2, begins);
  EXPECT_EQ(2, steps);
}

TEST_F(SequenceTest, YoyoPlaysBackwards) {
  auto seq = Sequence::Create();
  seq->Append(Linear(hero->transform(), {1, 0, 0}, 0.5f)).SetLoops(2, LoopType::Yoyo);
  std::vector<float> xs;
  for (int i = 0; i < 4; ++i) {
    engine.Step(0.25f);
    xs.push_back(X());
  }
  // The turn at 0.5 s shows 1, and the backward loop finishes on the start value.
  EXPECT_EQ((std::vector<float>{0.5f, 1, 0.5f, 0}), xs);
}

TEST_F(SequenceTest, RefusedPlacementsAreLoggedAndIgnored) {
  tessera::testing::LogCapture log;
  auto started = Linear(hero->transform(), {1, 0, 0}, 1);
  engine.Step(0.25f);
  // Created after the step, so it has not begun and can still be placed, unlike `started`.
  auto placed = Linear(hero->transform(), {0, 1, 0}, 1);
  auto first = Sequence::Create();
  auto second = Sequence::Create();
  first->Append(placed).Append(started);
  second->Append(placed);
  second->Append(second);
  EXPECT_EQ(1u, first->childCount());
  EXPECT_EQ(0u, second->childCount());
  // One warning each for `started`, for `placed` (already owned by `first`) and for the sequence
  // appended to itself.
  EXPECT_EQ(3u, log.Of(LogKind::Warning).size());
}

TEST_F(SequenceTest, KillingTheSequenceKillsItsChildren) {
  int childKills = 0;
  auto child = Linear(hero->transform(), {1, 0, 0}, 1);
  child->OnKill([&] { ++childKills; });
  auto seq = Sequence::Create();
  seq->Append(child);
  engine.Step(0.25f);
  seq->Kill();
  engine.Step(0.25f);
  EXPECT_EQ(1, childKills);
  EXPECT_FALSE(child->IsActive());
  // A kill leaves the child where 0.25 s of its move put it; it does not jump to the end.
  EXPECT_EQ(0.25f, X());
}

}  // namespace
}  // namespace tessera::engine::tween
