// Tweens driven by the engine's frames, stepped by hand with exact binary
// fractions of a second so positions and completion frames are exact.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log/engine_log.h"
#include "engine/render/material.h"
#include "engine/runtimes/tween/tween_manager.h"
#include "engine/runtimes/tween/tween_shortcuts.h"
#include "engine/scene/scene_object.h"
#include "testing/log_capture.h"

namespace tessera::engine::tween {
namespace {

// Gives each test its own engine, whose frames drive the tweens, and a capture of what is logged
// meanwhile. Tests create tweens, call Frames or engine.Step, then compare values, callback counts
// and log entries. The capture is declared after the engine, so it starts later and is destroyed
// first: messages from building or tearing down the engine are not in it.
class TweenTest : public ::testing::Test {
 protected:
  std::vector<std::string> errors() const { return log.Of(LogKind::Error); }
  std::vector<std::string> warnings() const { return log.Of(LogKind::Warning); }

  void Frames(int n, float dt = 0.25f) {
    for (int i = 0; i < n; ++i) engine.Step(dt);
  }
  // Both lambdas hold `value` by reference, so the variable must outlive every frame in which the
  // tween is still active. Tests that declare it inside a loop end the tween before the next pass.
  std::shared_ptr<Tweener> FloatTween(float& value, float to, float duration) {
    return To<float>([&value] { return value; }, [&value](float v) { value = v; }, to, duration);
  }

  Engine engine;
  tessera::testing::LogCapture log;
};

TEST_F(TweenTest, MoveReachesItsEndOnTheLastFrameAndIsKilled) {
  SceneObject* hero = SceneObject::Create("Hero");
  int completed = 0;
  auto tween = Move(hero->transform(), {4, 0, 0}, 1.0f);
  tween->SetEase(Ease::Linear).OnComplete([&] { ++completed; });
  std::vector<float> xs;
  for (int i = 0; i < 5; ++i) {
    engine.Step(0.25f);
    xs.push_back(hero->transform().position().x);
  }
  // One unit per 0.25 s frame; the fifth frame shows that the finished tween no longer moves its
  // target.
  EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 4}), xs);
  EXPECT_EQ(1, completed);
  EXPECT_FALSE(tween->IsActive());
  EXPECT_EQ(0u, TweenManager::Instance().ActiveCount());
}

TEST_F(TweenTest, LoopTypesAndDelay) {
  struct Case {
    LoopType type;
    std::vector<float> values;  // after each frame of 0.25 s
  };
  // Delay 0.25 s, one loop 0 -> 1 over 0.5 s, three loops.
  const Case cases[] = {
      {LoopType::Restart, {0, 0.5f, 0, 0.5f, 0, 0.5f, 1, 1}},
      {LoopType::Yoyo, {0, 0.5f, 1, 0.5f, 0, 0.5f, 1, 1}},
      {LoopType::Incremental, {0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3}},
  };
  // The first frame is spent on the delay, and frame 3 lands on the first loop boundary. There
  // Restart already shows the new loop's 0, while Yoyo and Incremental show 1. The last loop ends
  // at frame 7 (0.25 + 3 * 0.5 = 1.75 s), and frame 8 checks that the value stays.
  for (const Case& c : cases) {
    float value = 0;
    int steps = 0;
    auto tween = FloatTween(value, 1, 0.5f);
    tween->SetEase(Ease::Linear).SetDelay(0.25f).SetLoops(3, c.type).OnStepComplete([&] { ++steps; });
    std::vector<float> seen;
    for (size_t i = 0; i < c.values.size(); ++i) {
      engine.Step(0.25f);
      seen.push_back(value);
    }
    EXPECT_EQ(c.values, seen) << static_cast<int>(c.type);
    // The last loop counts as a step too, so three loops give three calls.
    EXPECT_EQ(3, steps);
    EXPECT_FALSE(tween->IsActive());
  }
}

TEST_F(TweenTest, CallbacksFireInOrderOncePerEvent) {
  float value = 0;
  std::vector<std::string> calls;
  auto tween = FloatTween(value, 1, 0.5f);
  tween->SetLoops(2)
      .OnStart([&] { calls.push_back("start"); })
      .OnStepComplete([&] { calls.push_back("step"); })
      .OnComplete([&] { calls.push_back("complete"); })
      .OnKill([&] { calls.push_back("kill"); });
  Frames(6);
  // Two loops take four frames; the two extra ones would expose a repeated call. The start is
  // reported once, not per loop, and the last step comes before the completion.
  EXPECT_EQ((std::vector<std::string>{"start", "step", "step", "complete", "kill"}), calls);
}

TEST_F(TweenTest, ScaledTimeStopsWithTheTimeScaleRealTimeDoesNot) {
  float scaled = 0, real = 0;
  // The returned handle is dropped at the end of the statement; the manager keeps the tween alive
  // and running.
  FloatTween(scaled, 1, 1)->SetEase(Ease::Linear);
  FloatTween(real, 1, 1)->SetEase(Ease::Linear).SetUpdate(true);
  engine.time().set_timeScale(0);
  Frames(2);
  EXPECT_EQ(0, scaled);
  EXPECT_EQ(0.5f, real);
  engine.time().set_timeScale(2);
  Frames(1);
  // One frame at scale 2 advances the scaled tween by 0.5 s, while the other has run 3 * 0.25 s of
  // real time.
  EXPECT_EQ(0.5f, scaled);
  EXPECT_EQ(0.75f, real);
}

TEST_F(TweenTest, DestroyedTargetKillsTheTweenLoudOnlyOutsideSafeMode) {
  for (bool safeMode : {true, false}) {
    // ErrorsOnly lets errors through in both passes, so safe mode alone decides whether any are
    // logged.
    TweenManager::Init({.safeMode = safeMode, .logLevel = TweenLogLevel::ErrorsOnly});
    log.Clear();
    SceneObject* hero = SceneObject::Create("Hero");
    auto material = std::make_shared<Material>(Shader::Find("Unlit/Texture"));
    int killed = 0, completed = 0;
    auto move = Move(hero->transform(), {1, 1, 1}, 1);
    move->OnKill([&] { ++killed; }).OnComplete([&] { ++completed; });
    auto fade = Fade(*material, 0, 1);
    Frames(1);
    SceneObject::Destroy(hero);
    material->Destroy();
    Frames(1);
    EXPECT_FALSE(move->IsActive());
    EXPECT_FALSE(fade->IsActive());
    EXPECT_EQ(1, killed);
    EXPECT_EQ(0, completed);
    // Outside safe mode there is one error for each lost target, the hero's transform and the
    // material. In both modes the tween ends as killed, not as completed.
    EXPECT_EQ(safeMode ? 0u : 2u, errors().size()) << "safe mode " << safeMode;
  }
}

TEST_F(TweenTest, KillByTargetAndRestartedFade) {
  // A fade restarted while running starts again from its start value, as
  // render objects do with "_Alpha".
  auto material = std::make_shared<Material>(Shader::Find("Unlit/Texture"));
  auto fadeShow = [&](float seconds) {
    // The kill comes first: an old fade left running would go on writing "_Alpha" over the new
    // one. Resetting the value before the new tween begins makes it start from 0 instead of from
    // where the old one stopped.
    TweenManager::Instance().Kill(material.get());
    material->SetFloat("_Alpha", 0);
    Float(*material, "_Alpha", 1, seconds)->SetEase(Ease::Linear).SetUpdate(true);
  };
  fadeShow(1);
  Frames(2);
  EXPECT_EQ(0.5f, material->GetFloat("_Alpha"));
  EXPECT_TRUE(TweenManager::Instance().IsTweening(material.get()));
  fadeShow(1);
  Frames(1);
  // One frame into the second fade; continuing the first would have given 0.75.
  EXPECT_EQ(0.25f, material->GetFloat("_Alpha"));
  EXPECT_EQ(1u, TweenManager::Instance().ActiveCount());

  int completed = 0;
  Float(*material, "_Outline", 2, 5)->OnComplete([&] { ++completed; });
  // Kill returns how many tweens it ended. With `complete` set, both jump to their end values at
  // once, including the outline tween that has not had a frame yet.
  EXPECT_EQ(2, TweenManager::Instance().Kill(material.get(), /*complete=*/true));
  EXPECT_EQ(2, material->GetFloat("_Outline"));
  EXPECT_EQ(1, material->GetFloat("_Alpha"));
  EXPECT_EQ(1, completed);
  EXPECT_FALSE(TweenManager::Instance().IsTweening(material.get()));
}

TEST_F(TweenTest, CallbackFailuresAreLoggedAndSelfKillIsSafe) {
  float a = 0, b = 0;
  auto failing = FloatTween(a, 1, 1);
  failing->SetEase(Ease::Linear).OnUpdate([] { throw std::runtime_error("boom"); });
  std::shared_ptr<Tweener> selfKilling = FloatTween(b, 1, 1);
  // Captures a plain pointer because a shared_ptr held by the tween's own callback would make the
  // tween own itself and never be freed.
  selfKilling->OnUpdate([t = selfKilling.get()] { t->Kill(); });
  Frames(2);
  EXPECT_EQ(0.5f, a) << "a throwing callback does not stop its tween";
  ASSERT_FALSE(errors().empty());
  EXPECT_NE(std::string::npos, errors()[0].find("boom"));
  EXPECT_FALSE(selfKilling->IsActive());
}

TEST_F(TweenTest, RecyclingReusesKilledTweenersOnlyWhenOn) {
  for (bool recycle : {false, true}) {
    TweenManager::Init({.recycleTweens = recycle});
    float v = 0;
    auto first = FloatTween(v, 1, 0.25f);
    Tweener* old = first.get();
    Frames(2);
    EXPECT_FALSE(first->IsActive());
    EXPECT_EQ(recycle ? 1u : 0u, TweenManager::Instance().PooledCount());
    auto second = FloatTween(v, 0, 0.25f);
    // `first` still holds the old object, so without recycling a new tween cannot happen to get
    // the same address.
    EXPECT_EQ(recycle, second.get() == old);
    EXPECT_EQ(recycle, first->IsActive()) << "a kept handle sees the reused tween";
    // The second tween refers to this pass's `v`, so it has to end before `v` goes out of scope.
    TweenManager::Instance().KillAll();
    Frames(1);
  }
}

TEST_F(TweenTest, LogLevelFiltersWarnings) {
  float v = 0;
  TweenManager::Init({.logLevel = TweenLogLevel::ErrorsOnly});
  FloatTween(v, 1, -1);
  EXPECT_TRUE(warnings().empty());
  TweenManager::Init({.logLevel = TweenLogLevel::Warnings});
  FloatTween(v, 1, -1);
  // The capture is not cleared in between, so this also confirms that the first negative duration
  // logged nothing.
  EXPECT_EQ(1u, warnings().size());
}

TEST_F(TweenTest, RotationGoesTheShortWayAndPauseHolds) {
  SceneObject* hero = SceneObject::Create("Hero");
  hero->transform().set_localEulerAngles({0, 0, 350});
  auto tween = LocalRotate(hero->transform(), {0, 0, 10}, 1);
  tween->SetEase(Ease::Linear);
  Frames(2);
  float z = hero->transform().localEulerAngles().z;
  // From 350 to 10 the short way is 20 degrees through 360, so halfway is 0; the long way would be
  // at 180. The angle may read just below 360, hence the fold into a signed value.
  EXPECT_NEAR(0, z > 180 ? z - 360 : z, 1e-3);
  tween->Pause();
  Frames(2);
  z = hero->transform().localEulerAngles().z;
  EXPECT_NEAR(0, z > 180 ? z - 360 : z, 1e-3);
  tween->Play();
  Frames(2);
  // The paused frames do not count: two before the pause and two after it make up the full second.
  EXPECT_NEAR(10, hero->transform().localEulerAngles().z, 1e-3);
}

TEST_F(TweenTest, RestartReplaysFromTheStartValue) {
  float v = 0;
  int starts = 0;
  auto tween = FloatTween(v, 1, 1);
  // Without auto-kill the finished tween stays active, which is what lets it be restarted below.
  tween->SetEase(Ease::Linear).SetAutoKill(false).OnStart([&] { ++starts; });
  Frames(4);
  EXPECT_TRUE(tween->IsComplete());
  EXPECT_TRUE(tween->IsActive());
  tween->Restart();
  // Restart writes the start value at once, before the next frame. It does not report a second
  // start, as the last check shows.
  EXPECT_EQ(0, v);
  Frames(1);
  EXPECT_EQ(0.25f, v);
  EXPECT_EQ(1, starts);
}

TEST(TweenEngineTest, TearingTheEngineDownDropsTweensWithoutCallbacks) {
  int killed = 0;
  std::shared_ptr<Tween> kept;
  {
    // The inner scope ends the engine while `kept` still holds the tween, so its state can be
    // checked afterwards.
    Engine engine;
    float v = 0;
    kept = Value(0, 1, 10, [&v](float x) { v = x; });
    kept->OnKill([&] { ++killed; });
    engine.Step(0.25f);
  }
  // Teardown differs from Kill here: the tween becomes inactive, but OnKill is not called.
  EXPECT_EQ(0, killed);
  EXPECT_FALSE(kept->IsActive());
  EXPECT_EQ(nullptr, TweenManager::TryInstance());
  Engine next;
  EXPECT_EQ(0u, TweenManager::Instance().ActiveCount());
}

TEST(EaseTest, EveryEaseStartsAtZeroEndsAtOneAndHasAName) {
  // Walks the enum by number, so the values must stay contiguous and InOutBounce, from which
  // EASE_COUNT is derived, must stay last.
  for (int i = 0; i < EASE_COUNT; ++i) {
    auto ease = static_cast<Ease>(i);
    EXPECT_EQ(0, Evaluate(ease, 0)) << EaseName(ease);
    EXPECT_NEAR(1, Evaluate(ease, 1), 1e-6) << EaseName(ease);
    Ease back;
    ASSERT_TRUE(EaseFromName(EaseName(ease), back));
    EXPECT_EQ(ease, back);
  }
  Ease unknown;
  EXPECT_FALSE(EaseFromName("Wobble", unknown));
  // InQuad gives 0.5 * 0.5 = 0.25 and OutQuad mirrors it as 1 - 0.25; the two halves of an in-out
  // ease meet at 0.5.
  EXPECT_FLOAT_EQ(0.25f, Evaluate(Ease::InQuad, 0.5f));
  EXPECT_FLOAT_EQ(0.75f, Evaluate(Ease::OutQuad, 0.5f));
  EXPECT_FLOAT_EQ(0.5f, Evaluate(Ease::InOutCubic, 0.5f));
  EXPECT_LT(Evaluate(Ease::InBack, 0.2f), 0) << "back eases overshoot";
  EXPECT_FLOAT_EQ(0.5f, Evaluate(Ease::InOutBounce, 0.5f));
}

}  // namespace
}  // namespace tessera::engine::tween
