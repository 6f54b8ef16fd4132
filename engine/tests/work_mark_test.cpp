/*
 * Tests the mark that tells whether a service may have work, together with the list that raises it
 * on insertion. LowerIfIdle takes the mark down when the given check finds no work, and a new
 * Engine raises it again.
 */
#include "engine/core/work_mark.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/core/marked_list.h"
#include "engine/engine.h"

namespace tessera::engine {
namespace {

TEST(WorkMarkTest, AddingWorkRaisesTheMarkAndOnlyAnIdleServiceLowersIt) {
  Engine eng;
  static const WorkMark mark;
  MarkedList<int> queue{mark};
  auto idle = [&] { return queue.empty(); };
  EXPECT_TRUE(mark.raised()) << "every mark starts up";
  EXPECT_TRUE(mark.LowerIfIdle(idle));
  EXPECT_FALSE(mark.raised());

  queue.push_back(1);
  EXPECT_TRUE(mark.raised());
  EXPECT_FALSE(mark.LowerIfIdle(idle));
  EXPECT_TRUE(mark.raised());
  EXPECT_EQ(queue.Take(), std::vector<int>{1});
  EXPECT_TRUE(mark.LowerIfIdle(idle));

  queue.emplace_back(2);
  EXPECT_TRUE(mark.raised()) << "emplace_back raises too";
}

TEST(WorkMarkTest, WorkQueuedBetweenTheLookAndTheLoweringKeepsTheMarkUp) {
  Engine eng;
  static const WorkMark mark;
  MarkedList<int> queue{mark};
  queue.Take();
  int looks = 0;
  // Another thread queues right after the first look found the queue empty.
  auto idle = [&] {
    const bool empty = queue.empty();
    // Joining the thread inside the first look makes the race repeatable: that look still returns
    // true, the push then raises the mark, and the second look finds the 7 and keeps it up.
    if (++looks == 1) std::thread([&] { queue.push_back(7); }).join();
    return empty;
  };
  EXPECT_FALSE(mark.LowerIfIdle(idle));
  EXPECT_TRUE(mark.raised());
  EXPECT_EQ(looks, 2);
}

TEST(WorkMarkTest, EachEngineStartsWithEveryMarkUp) {
  // Being static, the mark outlives the first engine, which leaves it lowered.
  static const WorkMark mark;
  {
    Engine eng;
    EXPECT_TRUE(mark.LowerIfIdle([] { return true; }));
  }
  Engine next;
  EXPECT_TRUE(mark.raised());
}

}  // namespace
}  // namespace tessera::engine
