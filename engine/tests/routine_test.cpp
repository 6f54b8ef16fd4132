/*
 * Checks how a component runs its coroutines: when they resume, how waits, nesting and exceptions
 * behave, and when their frames are destroyed. Each test starts routines on a bare host component,
 * moves the engine by fixed time steps and compares the numbers the routines pushed to a trace.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/log/engine_log.h"
#include "testing/log_capture.h"

using namespace tessera::engine;

namespace {

struct Host : Component {};

// Lives as a local inside a coroutine, so its destructor counts the frame's end, whether the body
// finished or was destroyed while suspended.
struct FrameGuard {
  int* destroyed;
  ~FrameGuard() { ++*destroyed; }
};

class RoutineTest : public ::testing::Test {
 protected:
  // Declared before host, whose initializer creates a scene object and needs a current engine.
  Engine engine;
  Host* host = SceneObject::Create("host")->AddComponent<Host>();
  std::vector<int> trace;
};

TEST_F(RoutineTest, NextFrameResumesOncePerFrame) {
  auto r = [](std::vector<int>& t) -> Routine {
    t.push_back(0);
    co_await NextFrame{};
    t.push_back(1);
    co_await NextFrame{};
    t.push_back(2);
  };
  host->StartRoutine(r(trace));
  EXPECT_EQ(trace, (std::vector<int>{0}));  // runs to its first suspension at once
  engine.Step(0.016f);
  EXPECT_EQ(trace, (std::vector<int>{0, 1}));
  engine.Step(0.016f);
  engine.Step(0.016f);
  EXPECT_EQ(trace, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(host->RoutineCount(), 0u);
}

TEST_F(RoutineTest, ScaledWaitsStopWithTimeScaleRealWaitsDoNot) {
  auto scaled = [](std::vector<int>& t) -> Routine {
    co_await WaitSeconds{1.0f};
    t.push_back(1);
  };
  auto real = [](std::vector<int>& t) -> Routine {
    co_await WaitRealSeconds{1.0f};
    t.push_back(2);
  };
  // At scale 0 the real wait gathers 0.6 + 0.6 = 1.2 seconds and ends in the second step, while
  // the scaled wait gathers nothing. Back at scale 1 it needs both 0.5 steps to reach 1.0.
  engine.time().set_timeScale(0);
  host->StartRoutine(scaled(trace));
  host->StartRoutine(real(trace));
  engine.Step(0.6f);
  EXPECT_TRUE(trace.empty());
  engine.Step(0.6f);
  EXPECT_EQ(trace, (std::vector<int>{2}));
  engine.time().set_timeScale(1);
  engine.Step(0.5f);
  EXPECT_EQ(trace, (std::vector<int>{2}));
  engine.Step(0.5f);
  EXPECT_EQ(trace, (std::vector<int>{2, 1}));
}

TEST_F(RoutineTest, AwaitsOperationsAndNestedRoutines) {
  auto op = std::make_shared<AsyncOperation>();
  auto child = [](std::shared_ptr<AsyncOperation> o, std::vector<int>& t) -> Routine {
    t.push_back(1);
    co_await o;
    t.push_back(2);
  };
  auto parent = [&](std::vector<int>& t) -> Routine {
    co_await child(op, t);
    t.push_back(3);
    co_await NextFrame{};
    t.push_back(4);
  };
  host->StartRoutine(parent(trace));
  engine.Step(0.1f);
  EXPECT_EQ(trace, (std::vector<int>{1}));
  engine.workers().Submit([op] { op->MarkDone(); });
  // Makes sure the worker has marked the operation done before the step. That one step then
  // resumes the child and, as it finishes, its parent, giving 2 and 3 together.
  engine.workers().WaitIdle();
  engine.Step(0.1f);
  EXPECT_EQ(trace, (std::vector<int>{1, 2, 3}));
  engine.Step(0.1f);
  EXPECT_EQ(trace, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(RoutineTest, ChildExceptionReachesTheParentAwait) {
  auto child = []() -> Routine {
    co_await NextFrame{};
    throw std::runtime_error("child failed");
  };
  auto parent = [&](std::vector<int>& t) -> Routine {
    try {
      co_await child();
    } catch (const std::runtime_error&) {
      t.push_back(-1);
    }
  };
  host->StartRoutine(parent(trace));
  engine.Step(0.1f);
  EXPECT_EQ(trace, (std::vector<int>{-1}));
}

TEST_F(RoutineTest, UncaughtExceptionIsLoggedAndEndsTheRoutine) {
  tessera::testing::LogCapture log;
  auto r = []() -> Routine {
    co_await NextFrame{};
    throw std::runtime_error("late failure");
  };
  host->StartRoutine(r());
  engine.Step(0.1f);
  const auto logged = log.Messages();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "std::runtime_error: late failure");
  EXPECT_EQ(host->RoutineCount(), 0u);
}

TEST_F(RoutineTest, DestroyingOrDisablingTheComponentDestroysItsFrames) {
  int destroyed = 0;
  auto forever = [](int* d) -> Routine {
    FrameGuard guard{d};
    for (;;) co_await NextFrame{};
  };
  host->StartRoutine(forever(&destroyed));
  host->StartRoutine(forever(&destroyed));
  engine.Step(0.1f);
  host->set_enabled(false);
  // No step lies between disabling and this check: both suspended frames must go at once. The
  // endless loop never returns, so only destroying the frame can run the guard.
  EXPECT_EQ(destroyed, 2);
  host->set_enabled(true);
  host->StartRoutine(forever(&destroyed));
  SceneObject::Destroy(host->sceneObject());
  engine.Step(0.1f);
  EXPECT_EQ(destroyed, 3);
}

TEST_F(RoutineTest, ARoutineMayStopItselfWhileRunning) {
  int destroyed = 0;
  Component::RoutineId self = 0;
  auto r = [&](int* d) -> Routine {
    FrameGuard guard{d};
    // StartRoutine runs the body up to here before it returns the id, so self is valid only after
    // this suspension.
    co_await NextFrame{};
    // Stopping does not cut off the running body: it goes on to its next suspension, so 1 is
    // recorded and 2 never is.
    host->StopRoutine(self);
    trace.push_back(1);
    co_await NextFrame{};
    trace.push_back(2);
  };
  self = host->StartRoutine(r(&destroyed));
  engine.Step(0.1f);
  engine.Step(0.1f);
  EXPECT_EQ(trace, (std::vector<int>{1}));
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
