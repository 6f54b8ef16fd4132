#include "engine/jobs/cpu_count.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <optional>
#include <thread>
#include <vector>

#include "engine/jobs/worker_pool.h"

namespace tessera::engine {
namespace {

TEST(CpuCount, QuotaTextGivesTheCpusItGrants) {
  const struct {
    const char* text;
    std::optional<std::size_t> cpus;
  } cases[] = {
      {"max 100000\n", std::nullopt}, {"400000 100000\n", 4}, {"150000 100000", 2},
      {"50000 100000\n", 1},          {"", std::nullopt},     {"12 x", std::nullopt},
      {"0 100000", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CpusOfQuota(c.text), c.cpus) << c.text;
}

// Affinity is per thread and inherited by threads started from it, so a
// thread of its own narrows its mask without touching the test runner's.
TEST(CpuCount, ThePoolFollowsTheAffinityMask) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 3; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
  }
  if (cpus.size() < 3) GTEST_SKIP() << "needs three usable CPUs";
  const std::size_t everything = UsableCpuCount();  // a container quota may cut the mask further

  for (std::size_t wanted : {1u, 3u}) {
    std::size_t counted = 0, poolThreads = 0;
    std::thread([&] {
      cpu_set_t narrow;
      CPU_ZERO(&narrow);
      for (std::size_t i = 0; i < wanted; ++i) CPU_SET(cpus[i], &narrow);
      if (sched_setaffinity(0, sizeof narrow, &narrow) != 0) return;
      counted = UsableCpuCount();
      WorkerPool pool;
      poolThreads = pool.ThreadCount();
    }).join();
    EXPECT_EQ(counted, std::min(wanted, everything)) << wanted;
    EXPECT_EQ(poolThreads, std::max<std::size_t>(2, counted));
  }
}

}  // namespace
}  // namespace tessera::engine
