/*
 * Checks the registry that calls CustomLateUpdate on its objects, above all what happens when
 * objects come and go while a walk is under way. Probes append their tag to a journal and then run
 * an action that may add, remove or destroy probes, so the journal shows who was called and in
 * what order. The registry is process-wide; each test builds its own engine, whose teardown
 * empties it.
 */
#include "timing/update_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "testing/log_capture.h"

namespace tessera {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Writes its tag to a shared journal when called, then runs its action.
class Probe : public ILateUpdateObj {
 public:
  Probe(std::string tag, std::vector<std::string>& journal) : tag_(std::move(tag)), journal_(journal) {}
  void CustomLateUpdate() override {
    journal_.push_back(tag_);
    if (action) action();
  }
  std::function<void()> action;

 private:
  std::string tag_;
  std::vector<std::string>& journal_;
};

class UpdateManagerTest : public ::testing::Test {
 protected:
  // Each probe has its own allocation, so the references handed out and registered stay good when
  // the vector grows.
  Probe& Make(const std::string& tag) { return *probes.emplace_back(std::make_unique<Probe>(tag, journal)); }
  Probe& Registered(const std::string& tag) {
    Probe& p = Make(tag);
    UpdateManager::Add(p);
    return p;
  }
  std::vector<std::string> Walk() {
    journal.clear();
    UpdateManager::CallLateUpdate();
    return journal;
  }

  engine::Engine engine;
  std::vector<std::string> journal;
  // Declared last and so destroyed first: probes leave the registry while the engine and the
  // journal still exist.
  std::vector<std::unique_ptr<Probe>> probes;
};

TEST_F(UpdateManagerTest, EmptyWalkAndRemovingAnUnregisteredObjectDoNothing) {
  EXPECT_TRUE(Walk().empty());
  Probe& p = Make("a");
  UpdateManager::Remove(p);
  EXPECT_EQ(p.node(), nullptr);
  EXPECT_EQ(UpdateManager::SpareCount(), 0u);
  EXPECT_EQ(UpdateManager::RegisteredCount(), 0u);
}

TEST_F(UpdateManagerTest, CallsInRegistrationOrderUntilObjectsRemoveThemselves) {
  Probe& a = Registered("a");
  Registered("b");
  a.action = [&] { UpdateManager::Remove(a); };
  EXPECT_THAT(Walk(), ElementsAre("a", "b"));
  EXPECT_EQ(a.node(), nullptr);
  EXPECT_THAT(Walk(), ElementsAre("b"));
}

TEST_F(UpdateManagerTest, ObjectRemovedBeforeTheWalkReachesItIsSkipped) {
  Probe& a = Registered("a");
  Registered("b");
  Probe& c = Registered("c");
  Registered("d");
  Probe& e = Registered("e");
  // "b" takes out the object after it (the cursor) and one further on.
  probes[1]->action = [&] {
    UpdateManager::Remove(c);
    UpdateManager::Remove(e);
    UpdateManager::Remove(a);  // already called: not called again
  };
  // The cursor already stands at "c" while "b" runs. Removing "c" has to move it on to "d", and
  // "e" is gone before the walk gets there.
  EXPECT_THAT(Walk(), ElementsAre("a", "b", "d"));
  EXPECT_THAT(Walk(), ElementsAre("b", "d"));
}

TEST_F(UpdateManagerTest, ObjectsAddedDuringTheWalkAreCalledInTheSameWalk) {
  Probe& a = Registered("a");
  Probe& b = Registered("b");
  Probe& late = Make("late");
  int rounds = 0;
  // Leaves and comes back inside its own call: appended, so called again.
  a.action = [&] {
    UpdateManager::Remove(a);
    if (rounds++ == 0) {
      UpdateManager::Add(a);
      UpdateManager::Add(late);
    }
  };
  late.action = [&] { UpdateManager::Remove(late); };
  // After the first call of "a" the list reads b, a, late. The second call only removes "a", since
  // `rounds` is 1 by then; if it added itself each time, the walk would not end.
  EXPECT_THAT(Walk(), ElementsAre("a", "b", "a", "late"));
  // The cursor moved past the last entry before its call, so what the last
  // object appends waits for the next walk.
  b.action = [&] {
    UpdateManager::Add(late);
    b.action = nullptr;
  };
  EXPECT_THAT(Walk(), ElementsAre("b"));
  EXPECT_THAT(Walk(), ElementsAre("b", "late"));
}

TEST_F(UpdateManagerTest, ExceptionIsLoggedAndTheWalkGoesOn) {
  tessera::testing::LogCapture log;
  Registered("a");
  Probe& bad = Registered("bad");
  Registered("c");
  bad.action = [] { throw std::out_of_range("label mesh index 7"); };
  EXPECT_THAT(Walk(), ElementsAre("a", "bad", "c"));
  auto errors = log.Of(engine::LogKind::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("std::out_of_range: label mesh index 7"));
  // It did not unregister before failing, so it is called again next frame.
  EXPECT_THAT(Walk(), ElementsAre("a", "bad", "c"));
}

TEST_F(UpdateManagerTest, RemovedEntriesAreReused) {
  Probe& a = Registered("a");
  Probe& b = Registered("b");
  auto* entryOfA = a.node();
  UpdateManager::Remove(b);
  UpdateManager::Remove(a);  // parked last, so reused first
  EXPECT_EQ(UpdateManager::SpareCount(), 2u);
  // Spares are handed out last in, first out, so "b" gets the entry "a" had. Two entries serve all
  // four registrations in this test.
  UpdateManager::Add(b);
  EXPECT_EQ(b.node(), entryOfA);
  UpdateManager::Add(a);
  EXPECT_EQ(UpdateManager::CreatedEntryCount(), 2u);
  EXPECT_EQ(UpdateManager::SpareCount(), 0u);
  EXPECT_THAT(Walk(), ElementsAre("b", "a"));
}

TEST_F(UpdateManagerTest, AddingARegisteredObjectKeepsOneRegistration) {
  Probe& a = Registered("a");
  UpdateManager::Add(a);
  EXPECT_THAT(Walk(), ElementsAre("a"));
  // One Remove is enough after two Adds: registrations are not counted.
  UpdateManager::Remove(a);
  EXPECT_TRUE(Walk().empty());
}

TEST_F(UpdateManagerTest, DestroyedObjectLeavesTheRegistryEvenMidWalk) {
  Registered("a");
  Registered("b");
  Registered("c");
  // Destroying a probe must also move the cursor off its entry, or the walk would go on to call a
  // dead object.
  probes[0]->action = [&] { probes[1].reset(); };  // the object the cursor points at
  EXPECT_THAT(Walk(), ElementsAre("a", "c"));
  EXPECT_EQ(UpdateManager::RegisteredCount(), 2u);
}

// The probe outlives the engine, so teardown has to clear its node; otherwise it would still refer
// to an entry of the emptied registry. The next engine starts with no entries, spare or used, and
// its walk does not reach the probe.
TEST(UpdateManagerReset, TearingDownTheEngineEmptiesTheRegistry) {
  std::vector<std::string> journal;
  Probe survivor("s", journal);
  {
    engine::Engine engine;
    UpdateManager::Add(survivor);
  }
  EXPECT_EQ(survivor.node(), nullptr);
  engine::Engine engine;
  EXPECT_EQ(UpdateManager::RegisteredCount(), 0u);
  EXPECT_EQ(UpdateManager::CreatedEntryCount(), 0u);
  UpdateManager::CallLateUpdate();
  EXPECT_TRUE(journal.empty());
}

}  // namespace
}  // namespace tessera
