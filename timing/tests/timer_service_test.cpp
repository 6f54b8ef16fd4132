/*
 * Drives the timer services through whole engine frames and checks which handlers run, in which
 * frame and in what order. The TimerTest fixture steps one engine with chosen frame times and can
 * record calls in a journal; a typed suite repeats the checks on instance lifetime and relisting
 * for Timer, CSTimer and JSTimer; the closing tests cover independent task lists and how CSTimer
 * adopts or refuses an instance. Frame times sit clear of the task intervals, so float rounding
 * cannot move a call to another frame.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/engine.h"
#include "engine/scene/scene_object.h"
#include "timing/cs_timer.h"
#include "timing/js_timer.h"
#include "testing/log_capture.h"
#include "timing/timer.h"

namespace tessera {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::IsEmpty;

class TimerTest : public ::testing::Test {
 protected:
  void Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) engine.Step(dt);
  }
  int64_t frame() { return engine.time().frameCount(); }
  // A handler that writes `tag` to the journal.
  Handler<> Note(std::string tag) {
    return [this, tag] { journal.push_back(tag); };
  }

  engine::Engine engine;
  // Must stay declared after `engine`: members are initialised in declaration order, and the
  // service needs a live engine.
  Timer& timer = *Timer::Instance();
  std::vector<std::string> journal;
};

TEST_F(TimerTest, SetupRefusesEmptyNamesAndNonPositiveCountdowns) {
  EXPECT_EQ(timer.SetupTimer("", Note("tick")), nullptr);
  EXPECT_EQ(timer.SetupCoolDown("", 5, nullptr, Note("empty name")), nullptr);
  // A countdown of zero or less has nothing to wait for: its finish handler runs inside the setup
  // call and no task is made.
  for (float total : {0.0f, -1.5f}) {
    SCOPED_TRACE(total);
    journal.clear();
    EXPECT_EQ(timer.SetupCoolDown("cd", total, nullptr, Note("finished")), nullptr);
    EXPECT_THAT(journal, ElementsAre("finished"));
    EXPECT_FALSE(timer.IsCdExist("cd"));
  }
  EXPECT_EQ(timer.SetupCoolDown("cd", 0, nullptr, nullptr), nullptr);  // no finish handler: nothing to call
  EXPECT_TRUE(timer.TimerTasks().empty());
  EXPECT_TRUE(timer.CdTasks().empty());
}

// With 0.3 s frames and a 0.5 s interval the sum reaches 0.6 in every second frame and restarts
// from zero. Carrying the excess 0.1 over would make the third call due around frame 5 instead of
// 6.
TEST_F(TimerTest, RepeatingTaskFiresAtMostOncePerFrameAndDropsTheExcess) {
  std::vector<int64_t> fired;
  timer.SetupTimer("tick", [&] { fired.push_back(frame()); }, 0.5f);
  Frames(7, 0.3f);
  EXPECT_THAT(fired, ElementsAre(2, 4, 6));
  fired.clear();
  Frames(2, 2.0f);  // four intervals per frame still make one call each
  EXPECT_EQ(fired.size(), 2u);
}

TEST_F(TimerTest, CountdownReportsAtItsRateThenZeroThenFinishes) {
  std::vector<float> remaining;
  std::vector<std::string> order;
  timer.SetupCoolDown(
      "cd", 1.0f,
      [&](float left) {
        remaining.push_back(left);
        order.push_back("update");
      },
      [&] { order.push_back("finish@" + std::to_string(frame())); }, 0.5f);
  // Remaining time runs 0.7, 0.4, 0.1. The 0.5 s report interval is first met in frame 2, with 0.6
  // accumulated, so 0.4 is the one value reported so far.
  Frames(3, 0.3f);
  EXPECT_THAT(remaining, ElementsAre(FloatNear(0.4f, 1e-5f)));
  EXPECT_THAT(timer.GetRemainTime("cd"), FloatNear(0.1f, 1e-5f));
  // The remainder of -0.2 is clamped to 0 and reported whatever the report interval says, before
  // the finish handler runs.
  engine.Step(0.3f);  // crosses zero
  ASSERT_EQ(remaining.size(), 2u);
  EXPECT_EQ(remaining[1], 0.0f);
  EXPECT_THAT(order, ElementsAre("update", "update", "finish@4"));
  // Finished, yet listed until the next pass.
  EXPECT_TRUE(timer.IsCdExist("cd"));
  EXPECT_EQ(timer.GetRemainTime("cd"), 0.0f);
  engine.Step(0.3f);
  EXPECT_FALSE(timer.IsCdExist("cd"));
  EXPECT_EQ(order.size(), 3u);
}

TEST_F(TimerTest, PausedTasksKeepWhatTheyAccumulated) {
  int ticks = 0;
  timer.SetupTimer("tick", [&] { ++ticks; }, 0.5f);
  auto cd = timer.SetupCoolDown("cd", 1.0f, nullptr, nullptr);
  engine.Step(0.3f);
  EXPECT_TRUE(timer.PauseTimer("tick"));
  EXPECT_TRUE(timer.PauseCd("cd"));
  EXPECT_FALSE(timer.PauseTimer("nobody"));
  EXPECT_FALSE(timer.ResumeCd("nobody"));
  Frames(5, 0.3f);
  EXPECT_EQ(ticks, 0);
  EXPECT_THAT(cd->remainTime, FloatNear(0.7f, 1e-5f));
  EXPECT_TRUE(timer.ResumeTimer("tick"));
  EXPECT_TRUE(timer.ResumeCd("cd"));
  engine.Step(0.3f);  // 0.3 from before the pause + 0.3
  EXPECT_EQ(ticks, 1);
  EXPECT_THAT(cd->remainTime, FloatNear(0.4f, 1e-5f));
}

TEST_F(TimerTest, EachTaskPicksScaledOrRealFrameTime) {
  int real = 0, scaled = 0;
  timer.SetupTimer("real", [&] { ++real; }, 0.5f);
  timer.SetupTimer("scaled", [&] { ++scaled; }, 0.5f, true);
  auto realCd = timer.SetupCoolDown("realCd", 10, nullptr, nullptr);
  auto scaledCd = timer.SetupCoolDown("scaledCd", 10, nullptr, nullptr, 0.1f, true);
  // Scale 0 freezes the scaled tasks while the real ones gain 0.6 s in two frames; at scale 2 a
  // single 0.3 s frame gives the scaled ones the same 0.6 s.
  engine.time().set_timeScale(0);
  Frames(2, 0.3f);
  EXPECT_EQ(real, 1);
  EXPECT_EQ(scaled, 0);
  EXPECT_THAT(realCd->remainTime, FloatNear(9.4f, 1e-5f));
  EXPECT_EQ(scaledCd->remainTime, 10.0f);
  engine.time().set_timeScale(2);
  engine.Step(0.3f);
  EXPECT_EQ(scaled, 1);
  EXPECT_THAT(scaledCd->remainTime, FloatNear(9.4f, 1e-5f));
}

// Cancelling only marks the task, so a setup under its name before the next pass finds the same
// object and revives it. The count reaches 10, not 11, because the new handler replaces the old
// one.
TEST_F(TimerTest, CancelledTaskStaysFindableUntilTheNextPassAndCanBeRevived) {
  int ticks = 0;
  auto task = timer.SetupTimer("tick", [&] { ++ticks; }, 0.1f);
  timer.CancelTimer("tick");
  timer.CancelCd("nobody");
  EXPECT_TRUE(timer.IsTimerExist("tick"));
  EXPECT_EQ(timer.SetupTimer("tick", [&] { ticks += 10; }, 0.1f), task);  // same object, new handler
  engine.Step(0.2f);
  EXPECT_EQ(ticks, 10);
  timer.CancelTimer("tick");
  engine.Step(0.2f);
  EXPECT_FALSE(timer.IsTimerExist("tick"));
  EXPECT_TRUE(task->onUpdate.empty());  // a dropped task loses its handlers
  EXPECT_EQ(ticks, 10);
}

// Handlers are kept in variables so that the very same one can be added twice and later removed;
// the journal shows that the second add has no effect.
TEST_F(TimerTest, HandlersAttachOnceAndDetach) {
  Handler<> tick = Note("tick");
  Handler<float> left = [this](float) { journal.push_back("left"); };
  Handler<> done = Note("done");
  timer.SetupTimer("t", nullptr, 0.1f);
  timer.SetupCoolDown("cd", 0.25f, nullptr, nullptr, 0.1f);
  for (int i = 0; i < 2; ++i) {
    timer.AddTimerUpdateHandler("t", tick);
    timer.AddCdUpdateHandler("cd", left);
    timer.AddCdFinishHandler("cd", done);
  }
  timer.AddTimerUpdateHandler("nobody", tick);
  engine.Step(0.15f);
  EXPECT_THAT(journal, ElementsAre("tick", "left"));
  journal.clear();
  timer.RemoveTimerUpdateHandler("t", tick);
  engine.Step(0.15f);  // the countdown ends: update(0), then finish
  EXPECT_THAT(journal, ElementsAre("left", "done"));
  journal.clear();
  // The finished countdown is still listed, so this restarts the same task. It reaches zero in the
  // second frame below (0.25 - 0.15 - 0.15), with neither removed handler called.
  timer.SetupCoolDown("cd", 0.25f, nullptr, nullptr, 0.1f);
  timer.AddCdFinishHandler("cd", done);
  timer.RemoveCdFinishHandler("cd", done);
  timer.AddCdUpdateHandler("cd", left);
  timer.RemoveCdUpdateHandler("cd", left);
  Frames(3, 0.15f);
  EXPECT_THAT(journal, IsEmpty());
}

// The countdown is marked invalid before its finish handler runs, so a setup inside that handler
// leaves it valid. Each 0.5 s run takes two 0.3 s frames: it finishes in frames 2, 4 and 6, and
// frame 7 drops it.
TEST_F(TimerTest, CountdownRestartedFromItsFinishHandlerRunsAgain) {
  int finishes = 0;
  std::function<void()> restart = [&] {
    if (++finishes < 3) timer.SetupCoolDown("loop", 0.5f, nullptr, restart);
  };
  timer.SetupCoolDown("loop", 0.5f, nullptr, restart);
  Frames(10, 0.3f);
  EXPECT_EQ(finishes, 3);
  EXPECT_FALSE(timer.IsCdExist("loop"));
}

// The pass fixes its task count before the loop, so the child appended in frame 1 first advances
// in frame 2. The parent, cancelled by its own handler, is dropped in that frame without another
// call.
TEST_F(TimerTest, TasksSetUpInsideThePassWaitForTheNextFrame) {
  timer.SetupTimer("parent", [&] {
    journal.push_back("parent");
    timer.SetupTimer("child", Note("child"), 0.1f);
    timer.CancelTimer("parent");
  }, 0.1f);
  engine.Step(0.2f);
  EXPECT_THAT(journal, ElementsAre("parent"));
  engine.Step(0.2f);
  EXPECT_THAT(journal, ElementsAre("parent", "child"));
}

TEST_F(TimerTest, TaskRevivedLaterInTheSamePassIsKept) {
  timer.SetupTimer("a", Note("a"), 0.1f);
  timer.CancelTimer("a");
  // Runs after "a" was found cancelled in this pass.
  timer.SetupTimer("b", [&] {
    timer.SetupTimer("a", Note("a again"), 0.1f);
    timer.CancelTimer("b");
  }, 0.1f);
  // In this step "a" is first noted for removal, then "b" sets it up again and gets the same
  // object, and the purge at the end skips it because it is valid once more.
  engine.Step(0.2f);
  ASSERT_TRUE(timer.IsTimerExist("a"));
  engine.Step(0.2f);
  EXPECT_THAT(journal, ElementsAre("a again"));
}

// The loop checks the live list size before each task, so "second" is not reached once the list is
// empty, and the countdown pass that follows finds nothing to do.
TEST_F(TimerTest, DisposeInsideAHandlerEndsThePassSafely) {
  timer.SetupTimer("first", [&] { timer.Dispose(); }, 0.1f);
  timer.SetupTimer("second", Note("second"), 0.1f);
  timer.SetupCoolDown("cd", 5, nullptr, nullptr);
  engine.Step(0.2f);
  EXPECT_THAT(journal, IsEmpty());
  EXPECT_TRUE(timer.TimerTasks().empty());
  EXPECT_TRUE(timer.CdTasks().empty());
}

// What differs between the three services, and what they share.
template <class Service>
class TimerServiceKindTest : public ::testing::Test {
 protected:
  std::unique_ptr<engine::Engine> engine = std::make_unique<engine::Engine>();
};
using ServiceKinds = ::testing::Types<Timer, CSTimer, JSTimer>;
TYPED_TEST_SUITE(TimerServiceKindTest, ServiceKinds);

// A single root object after the scene change means the service's object was carried over and not
// made twice. A repeated CreateInstance logs an error yet returns the existing service.
TYPED_TEST(TimerServiceKindTest, LivesOnItsOwnObjectAcrossScenesAndIsCreatedOnce) {
  tessera::testing::LogCapture log;
  TypeParam* service = TypeParam::Instance();
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->sceneObject()->name(), TypeParam::kName);
  EXPECT_EQ(engine::SceneObject::Find(TypeParam::kName), service->sceneObject());
  EXPECT_EQ(TypeParam::CreateInstance(), service);
  EXPECT_THAT(log.Of(engine::LogKind::Error),
              ElementsAre(std::string(TypeParam::kName) + ".Instance already exist"));
  this->engine->RegisterScene("next", [](engine::Engine&) {});
  this->engine->LoadScene("next");
  EXPECT_EQ(TypeParam::Instance(), service);
  EXPECT_EQ(this->engine->roots().size(), 1u);
}

TYPED_TEST(TimerServiceKindTest, ResettingAPurgedCountdownRelistsItOnlyInTimer) {
  auto* service = TypeParam::Instance();
  auto cd = service->SetupCoolDown("cd", 0.2f, nullptr, nullptr);
  // The first step finishes the countdown and the second purges it, while `cd` keeps the object
  // alive. Reset then makes it valid again, but no pass visits it unless its registrar puts it
  // back in the list.
  this->engine->Step(0.3f);
  this->engine->Step(0.3f);
  ASSERT_FALSE(service->IsCdExist("cd"));
  int finished = 0;
  cd->Reset(0.2f, nullptr, [&] { ++finished; });
  this->engine->Step(0.3f);
  constexpr bool relists = std::is_same_v<TypeParam, Timer>;
  EXPECT_EQ(finished, relists ? 1 : 0);
}

TYPED_TEST(TimerServiceKindTest, EveryEngineStartsWithoutAnInstance) {
  auto* service = TypeParam::Instance();
  service->SetupTimer("tick", [] {});
  // A weak pointer tells whether the old service is gone; comparing addresses would not, since a
  // new object may land at the same one.
  std::weak_ptr<engine::Object> first = service->weak_from_this();
  this->engine.reset();
  EXPECT_TRUE(first.expired());
  this->engine = std::make_unique<engine::Engine>();
  auto* fresh = TypeParam::Instance();
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(fresh->TimerTasks().empty());
}

TEST(TimerServices, SameTaskNameInEachServiceIsIndependent) {
  engine::Engine engine;
  int timerTicks = 0, csTicks = 0, jsTicks = 0;
  const std::string name = "ThreadManagerTimerTask";
  Timer::Instance()->SetupTimer(name, [&] { ++timerTicks; }, 0.1f);
  CSTimer::Instance()->SetupTimer(name, [&] { ++csTicks; }, 0.1f);
  JSTimer::Instance()->SetupTimer(name, [&] { ++jsTicks; }, 0.5f);
  CSTimer::Instance()->CancelTimer(name);
  // In five frames of 0.2 s the 0.1 s task runs each time, while the 0.5 s task runs in the third
  // (0.6 accumulated) and ends at 0.4.
  for (int i = 0; i < 5; ++i) engine.Step(0.2f);
  EXPECT_EQ(timerTicks, 5);
  EXPECT_EQ(csTicks, 0);
  EXPECT_EQ(jsTicks, 1);
  EXPECT_TRUE(Timer::Instance()->IsTimerExist(name));
  EXPECT_FALSE(CSTimer::Instance()->IsTimerExist(name));
  EXPECT_TRUE(JSTimer::Instance()->IsTimerExist(name));
}

// Components already in the scene are used before a new one is made. The first is kept across
// scenes; the other loses only its component, so its object "child" stays under "holder".
TEST(CSTimerInstance, AdoptsTheFirstComponentInTheSceneAndDestroysTheOthers) {
  engine::Engine engine;
  auto* first = engine::SceneObject::Create("CSTimer")->AddComponent<CSTimer>();
  auto* holder = engine::SceneObject::Create("holder");
  auto* second = engine::SceneObject::Create("child", holder)->AddComponent<CSTimer>();
  EXPECT_EQ(CSTimer::Instance(), first);
  EXPECT_TRUE(first->sceneObject()->keptAcrossScenes());
  EXPECT_TRUE(second->IsDestroyed());
  engine.Step(0.1f);
  EXPECT_EQ(holder->FindChild("child")->GetComponent<CSTimer>(), nullptr);
  EXPECT_EQ(engine.roots().size(), 2u);  // no new object was made
}

// Created before the service, so it is destroyed after it at shutdown.
struct ShutdownProbe : engine::Component {
  void OnDestroy() override { seen = CSTimer::Instance(); }
  // Static, because the probe itself is gone by the time the test reads the value.
  static inline CSTimer* seen = nullptr;
};

TEST(CSTimerInstance, MakesNoneOnceTheApplicationIsQuitting) {
  {
    engine::Engine engine;
    engine::SceneObject::Create("probe")->AddComponent<ShutdownProbe>();
    // Starts out non-null, so the null found after the engine is gone shows that OnDestroy ran and
    // got no instance.
    ShutdownProbe::seen = CSTimer::Instance();
    ASSERT_NE(ShutdownProbe::seen, nullptr);
  }
  EXPECT_EQ(ShutdownProbe::seen, nullptr);

  engine::Engine engine;
  // The same rule without a teardown: quitting alone gives a null result, and no scene object is
  // made either.
  engine.application().BeginQuitting();
  EXPECT_EQ(CSTimer::Instance(), nullptr);
  EXPECT_EQ(engine::SceneObject::Find("CSTimer"), nullptr);
  EXPECT_NE(Timer::Instance(), nullptr);  // only CSTimer holds back
}

}  // namespace
}  // namespace tessera
