/*
 * Drives background tasks through their states by stepping the engine by hand, so each check of
 * the manager happens at a known point. One check starts a task, a later one runs its finish
 * action on the main thread, and the one after that removes it. Tests call Wait between checks,
 * because otherwise the next check could come before the worker is done. The file tasks use the
 * same cycle and add a write, optional compression and an error callback.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/engine.h"
#include "io/file_io.h"
#include "io/file_thread_task.h"
#include "io/tests/io_test_support.h"
#include "io/thread_manager.h"
#include "io/zip_lib_utils.h"
#include "timing/cs_timer.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

// The engine is declared last and so is destroyed first, while the log recorder and the scratch
// folder still exist.
class ThreadManagerTest : public ::testing::Test {
 protected:
  // One frame of 0.1 s: the CSTimer task runs one check.
  void Check() { engine.Step(ThreadManager::CHECK_INTERVAL_SECONDS); }

  tessera::testing::ScratchFolder dir;
  testing::LogRecorder log;
  engine::Engine engine{engine::EngineConfig{.dataFolder = (dir / "data").string()}};
};

TEST_F(ThreadManagerTest, TaskWithoutWorkFinishesAtTheSecondCheck) {
  int finished = 0;
  auto task = std::make_shared<ThreadTask>(nullptr, [&] { ++finished; });
  auto silent = std::make_shared<ThreadTask>();
  ThreadManager::Instance().AddThread(task);
  ThreadManager::Instance().AddThread(silent);
  // Adding only queues the task; nothing runs before the first check.
  EXPECT_EQ(task->State(), ThreadState::None);
  auto timers = CSTimer::Instance()->TimerTasks();
  // Two tasks were added, yet they share one timer task, so a second AddThread must not register
  // another.
  ASSERT_EQ(timers.size(), 1u);  // registered once
  EXPECT_EQ(timers[0]->taskName, ThreadManager::ThreadManagerTimerTask);

  Check();  // starts them
  task->Wait();
  silent->Wait();
  EXPECT_EQ(task->State(), ThreadState::Finished);
  // The worker has ended, but the finish action waits for the next check.
  EXPECT_EQ(finished, 0);
  Check();  // finish action
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(task->State(), ThreadState::Dead);
  // Dead tasks still count here, since removal takes one more check.
  EXPECT_EQ(ThreadManager::Instance().Count(), 2u);
  Check();  // removed
  EXPECT_EQ(ThreadManager::Instance().Count(), 0u);
  EXPECT_EQ(finished, 1);
}

TEST_F(ThreadManagerTest, WorkRunsOnItsOwnThreadAndFailuresAreLogged) {
  const auto mainThread = std::this_thread::get_id();
  std::thread::id workThread, finishThread;
  auto task = std::make_shared<ThreadTask>(
      [&](ThreadTask& self) {
        workThread = std::this_thread::get_id();
        // Work has to declare itself finished. A task whose work ends without this call stays in
        // Starting and is never removed, as the second task shows.
        self.SetFinished();
      },
      [&] {
        finishThread = std::this_thread::get_id();
        // The exception must not escape the check. It is logged, and the task is still removed,
        // leaving a count of 1 for the stuck one.
        throw std::runtime_error("finish failed");
      });
  auto stuck = std::make_shared<ThreadTask>([](ThreadTask&) { throw std::runtime_error("work failed"); });
  ThreadManager::Instance().AddThread(task);
  ThreadManager::Instance().AddThread(stuck);
  Check();
  task->Wait();
  stuck->Wait();
  Check();
  Check();
  EXPECT_NE(workThread, mainThread);
  EXPECT_EQ(finishThread, mainThread);
  EXPECT_EQ(stuck->State(), ThreadState::Starting);  // never finished: kept
  EXPECT_EQ(ThreadManager::Instance().Count(), 1u);
  auto errors = log.Errors();
  ASSERT_EQ(errors.size(), 2u);
  // The work error comes first because it is logged before Wait returns, ahead of the check that
  // runs the finish action.
  EXPECT_NE(errors[0].find("work failed"), std::string::npos);
  EXPECT_NE(errors[1].find("finish failed"), std::string::npos);
}

TEST_F(ThreadManagerTest, FileTaskWritesCompressedIntoANewFolder) {
  int finished = 0;
  std::vector<uint8_t> content = Bytes("configuration text, configuration text");
  // StartTask also hands the task to the manager, so no AddThread follows. The target folder does
  // not exist and is created by the task.
  auto task = FileThreadTask::StartTask((dir / "new/folder/conf.jz").string(), content, true, [&] { ++finished; },
                                        [&](const std::exception&) { ADD_FAILURE() << "error callback"; });
  Check();
  task->Wait();
  EXPECT_EQ(finished, 0);
  Check();
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(ZipLibUtils::Uncompress(ReadFileBytes(dir / "new/folder/conf.jz")), content);
}

TEST_F(ThreadManagerTest, FileTaskFailureReachesTheErrorCallbackOnly) {
  // A folder in place of the target file makes the write fail even for root, which permission bits
  // would not.
  fs::create_directories(dir / "is_a_folder");
  bool finished = false;
  std::string error;
  auto failing = FileThreadTask::StartTask((dir / "is_a_folder").string(), Bytes("x"), false, [&] { finished = true; },
                                           [&](const std::exception& e) { error = e.what(); });
  auto unheard = FileThreadTask::StartTask((dir / "is_a_folder").string(), Bytes("x"), false, nullptr);
  Check();
  failing->Wait();
  unheard->Wait();
  Check();
  EXPECT_FALSE(finished);
  EXPECT_NE(error.find("Could not write file"), std::string::npos) << error;
  // Two writes failed but only one is logged: an error goes either to the callback or to the log,
  // not to both.
  ASSERT_EQ(log.Errors().size(), 1u);  // the task without an error callback logs instead
  EXPECT_NE(log.Errors()[0].find("Could not write file"), std::string::npos);
}

}  // namespace
}  // namespace tessera
