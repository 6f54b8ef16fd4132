#include "engine/jobs/worker_pool.h"

#include <gtest/gtest.h>

#include "engine/log/engine_log.h"
#include "testing/log_capture.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tessera::engine {
namespace {

// Jobs arrive from several threads at once, in bursts with the pool going
// idle between them, and some jobs queue more jobs: every job runs exactly
// once and WaitIdle returns only when all of them, children too, are done.
TEST(WorkerPool, EveryJobRunsOnceWhateverThePoolSize) {
  for (std::size_t threads : {1u, 2u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    WorkerPool pool(threads);
    EXPECT_EQ(pool.ThreadCount(), threads);
    constexpr int kBursts = 40, kSubmitters = 3, kPerSubmitter = 8;
    // 40 * 3 * 8 * 2 = 1920 counters: even ids for submitted jobs, odd ids for their children.
    std::vector<std::atomic<int>> runs(kBursts * kSubmitters * kPerSubmitter * 2);
    for (int burst = 0; burst < kBursts; ++burst) {
      std::vector<std::jthread> submitters;
      for (int s = 0; s < kSubmitters; ++s) {
        submitters.emplace_back([&, burst, s] {
          for (int j = 0; j < kPerSubmitter; ++j) {
            // Burst 1, submitter 2, j 3 gives ((1 * 3 + 2) * 8 + 3) * 2 = 86, and its child takes
            // 87.
            const size_t id = size_t(((burst * kSubmitters + s) * kPerSubmitter + j) * 2);
            pool.Submit([&, id] {
              ++runs[id];
              // Queued while the parent still counts as running, so WaitIdle cannot return between
              // the two.
              pool.Submit([&, id] { ++runs[id + 1]; });
            });
          }
        });
      }
      // Destroying the jthreads joins them, so every Submit of the burst has returned before
      // WaitIdle looks.
      submitters.clear();
      pool.WaitIdle();
      for (int s = 0; s < kSubmitters; ++s) {
        for (int j = 0; j < kPerSubmitter * 2; ++j) {
          const size_t id = size_t((burst * kSubmitters + s) * kPerSubmitter * 2 + j);
          ASSERT_EQ(runs[id].load(), 1) << "job " << id;
        }
      }
    }
  }
}

TEST(WorkerPool, FinishedJobsLetGoOfWhatTheyHoldBeforeIdle) {
  WorkerPool pool(2);
  auto held = std::make_shared<std::atomic<int>>(0);
  for (int i = 0; i < 16; ++i) pool.Submit([held] { ++*held; });
  pool.WaitIdle();
  // The pool drops a job's captures before it counts the job done, leaving only the local pointer.
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(held->load(), 16);
}

TEST(WorkerPool, DestructionRunsTheQueuedJobsFirst) {
  std::atomic<int> ran{0};
  {
    // ran is declared outside this block, so it outlives the jobs the destructor waits for.
    WorkerPool pool(1);
    for (int i = 0; i < 200; ++i) pool.Submit([&] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 200);
}

TEST(MainThreadQueue, PostsFromWorkersRunOnceOnTheDrainingThread) {
  MainThreadQueue queue;
  WorkerPool pool(4);
  const auto mainThread = std::this_thread::get_id();
  // No atomics here: posted functions run inside Drain, which this thread calls.
  int ran = 0;
  bool elsewhere = false;
  for (int round = 0; round < 20; ++round) {
    for (int i = 0; i < 50; ++i) {
      pool.Submit([&] {
        queue.Post([&] {
          ++ran;
          if (std::this_thread::get_id() != mainThread) elsewhere = true;
        });
      });
    }
    pool.WaitIdle();
    // Each job posts before it finishes, so all 50 are pending once the pool is idle.
    EXPECT_EQ(queue.Pending(), 50u);
    EXPECT_EQ(queue.Drain(), 50u);
    EXPECT_EQ(queue.Pending(), 0u);
  }
  EXPECT_EQ(ran, 1000);
  EXPECT_FALSE(elsewhere);
  EXPECT_EQ(queue.Drain(), 0u);
}

// A function posting again waits for the next Drain; a function draining
// again (a nested frame) runs what was posted meanwhile, and the outer
// Drain still finishes its own list.
TEST(MainThreadQueue, PostsAndDrainsFromInsideAFunction) {
  MainThreadQueue queue;
  std::vector<std::string> order;
  queue.Post([&] {
    order.push_back("a");
    queue.Post([&] { order.push_back("a-later"); });
  });
  queue.Post([&] {
    order.push_back("b");
    queue.Post([&] { order.push_back("b-nested"); });
    EXPECT_EQ(queue.Drain(), 2u);  // a-later, b-nested
  });
  queue.Post([&] { order.push_back("c"); });
  // The outer call counts its own a, b and c; the nested two were counted inside b.
  EXPECT_EQ(queue.Drain(), 3u);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "a-later", "b-nested", "c"}));
  EXPECT_EQ(queue.Drain(), 0u);
  queue.Post([&] { order.push_back("d"); });
  EXPECT_EQ(queue.Drain(), 1u);
  EXPECT_EQ(order.back(), "d");
}

TEST(MainThreadQueue, AThrowingFunctionIsLoggedAndTheRestStillRun) {
  tessera::testing::LogCapture log;
  MainThreadQueue queue;
  int ran = 0;
  queue.Post([] { throw std::runtime_error("lost result"); });
  queue.Post([&] { ++ran; });
  EXPECT_EQ(queue.Drain(), 2u);
  EXPECT_EQ(ran, 1);
  const auto logged = log.Messages();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("lost result"), std::string::npos);
}

}  // namespace
}  // namespace tessera::engine
