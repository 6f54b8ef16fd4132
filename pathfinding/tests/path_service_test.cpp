#include "pathfinding/path_service.h"

#include <gtest/gtest.h>

#include "pathfinding/graph_serializer.h"
#include "pathfinding/seeker.h"
#include "pathfinding/tests/grid_maze.h"

namespace tessera::pathfinding {
namespace {

using namespace std::chrono_literals;
using testing::MakeMapMaze;

std::vector<std::byte> MapFile(std::vector<std::string_view> rows, GridGraphSettings settings = {}) {
  GraphSet set;
  set.grids.push_back(MakeMapMaze(std::move(rows), settings).graph);
  return GraphSerializer::Save(set);
}

// A point in the middle of cell (x, y) of a map grid with unit cells.
Vec3 At(float x, float y) { return {x + 0.5f, y + 0.5f, 0.0f}; }

// Records deliveries: (id, succeeded).
struct Deliveries {
  std::vector<std::pair<std::uint64_t, bool>> seen;
  std::vector<ClaimedPath> held;
  bool claim = false;

  std::function<void(Path&)> Callback() {
    return [this](Path& path) {
      seen.emplace_back(path.Id(), path.Succeeded());
      if (claim) held.push_back(path.Claim());
    };
  }
};

class PathServiceTest : public ::testing::Test {
 protected:
  PathServiceTest() : service({}, [this] { return now += perRead; }) {}

  void Load(std::vector<std::string_view> rows, GridGraphSettings settings = {}) {
    Result<const GraphSet*> loaded = service.LoadGraphs(MapFile(std::move(rows), settings));
    ASSERT_TRUE(loaded) << loaded.ErrorMessage();
  }
  std::uint64_t Submit(Vec3 start, Vec3 end, Deliveries& to, TagMask tags = ALL_TAGS) {
    return service.Submit({.start = start, .end = end, .tags = tags, .callback = to.Callback()});
  }

  std::chrono::nanoseconds now{0};
  std::chrono::nanoseconds perRead{0};  // how far the clock moves at each reading
  PathService service;
};

TEST_F(PathServiceTest, DeliversOnTheNextTickInSubmissionOrder) {
  Load({
      "......",
      ".####.",
      "......",
  });
  Deliveries out;
  out.claim = true;
  const std::uint64_t a = Submit({0.2f, 2.7f, 0}, {5.9f, 2.1f, 0}, out);
  const std::uint64_t b = Submit(At(0, 0), At(5, 0), out);
  const std::uint64_t c = Submit(At(0, 0), {2.5f, 1.5f, 0}, out);  // ends on a wall
  EXPECT_TRUE(out.seen.empty());
  EXPECT_EQ(service.PendingCount(), 3u);

  service.Tick();
  EXPECT_EQ(out.seen, (std::vector<std::pair<std::uint64_t, bool>>{{a, true}, {b, true}, {c, true}}));
  EXPECT_EQ(service.PendingCount(), 0u);

  // Exact end points when they lie in the end nodes, node centres between.
  const Path& first = *out.held[0];
  ASSERT_EQ(first.VectorPath().size(), 6u);
  EXPECT_EQ(first.VectorPath().front(), (Vec3{0.2f, 2.7f, 0}));
  EXPECT_EQ(first.VectorPath()[1], At(1, 2));
  EXPECT_EQ(first.VectorPath().back(), (Vec3{5.9f, 2.1f, 0}));
  EXPECT_EQ(first.NodePath().front(), 12);
  EXPECT_EQ(first.GraphIndex(), 0);
  // A blocked end cell: the path ends on the nearest walkable node's centre.
  EXPECT_EQ(out.held[2]->VectorPath().back(), At(2, 0));
}

TEST_F(PathServiceTest, PathsOnA3DGridPassThroughNodeHeights) {
  GraphSet set;
  GridGraph& g = set.grids.emplace_back(GridGraphSettings{.width = 4, .depth = 2, .nodeSize = 2.0f,
                                                          .center = {0, 5, 0}, .plane = GridPlane::XZ});
  for (int i = 0; i < g.NodeCount(); ++i) {
    g.SetPosition(i, g.CellCenter(g.Cell(i)) + Vec3{0, 0.5f * static_cast<float>(g.Cell(i).x), 0});
  }
  g.SetFlags(g.Index({1, 0}), 0);
  Result<const GraphSet*> loaded = service.LoadGraphs(GraphSerializer::Save(set));
  ASSERT_TRUE(loaded) << loaded.ErrorMessage();

  Deliveries out;
  out.claim = true;
  Submit({-3.5f, 0, -1.5f}, {3.5f, 0, -1.0f}, out);  // from cell (0, 0) to cell (3, 0)
  service.Tick();
  ASSERT_EQ(out.held.size(), 1u);
  const std::vector<Vec3>& points = out.held[0]->VectorPath();
  // Around the blocked cell (1, 0) through row 1, then diagonally down.
  EXPECT_EQ(points, (std::vector<Vec3>{{-3.5f, 0, -1.5f},
                                       {-3.0f, 5.0f, 1.0f},
                                       {-1.0f, 5.5f, 1.0f},
                                       {1.0f, 6.0f, 1.0f},
                                       {3.5f, 0, -1.0f}}));
}

TEST_F(PathServiceTest, FailedRequestsAreDeliveredAsErrors) {
  Deliveries out;
  out.claim = true;
  Submit(At(0, 0), At(1, 0), out);  // no graphs yet
  service.Tick();
  Load({
      "1..#..",
      "...#..",
  });
  Submit(At(1, 0), At(5, 0), out);                   // walled off
  Submit(At(1, 0), At(2, 1), out, 1u << 7);          // no node with tag 7
  service.Settings().maxNearestNodeDistance = 1.0f;
  Submit(At(1, 0), {1.5f, 40.0f, 0}, out);           // end far off the grid
  Submit({0.6f, 1.5f, 0}, At(2, 1), out, 1u);        // starts on a sky cell: moved to ground
  service.Tick();

  ASSERT_EQ(out.held.size(), 5u);
  const char* errors[] = {"no traversable node near the start point", "no path",
                          "no traversable node near the start point", "no traversable node near the end point",
                          ""};
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(out.held[i]->Error(), errors[i]);
    EXPECT_EQ(out.held[i]->IsError(), i < 4);
    EXPECT_EQ(out.held[i]->VectorPath().empty(), i < 4);
  }
  EXPECT_EQ(out.held[1]->SearchedNodes(), 6);
  EXPECT_EQ(out.held[4]->NodePath().front(), 7);  // cell (1, 1)
}

TEST_F(PathServiceTest, LongSearchesSpreadOverFramesWithinTheBudget) {
  GraphSet set;
  GridGraph& g = set.grids.emplace_back(GridGraphSettings{.width = 96, .depth = 96, .center = {48, 48, 0}});
  for (int y = 0; y < 95; ++y) g.SetFlags(g.Index({48, y}), 0);
  service.SetGraphs(std::move(set));
  service.Settings().expansionsPerClockCheck = 50;
  perRead = 1ms;  // 10 readings use up the 10 ms budget: 10 slices of 50 per frame

  Deliveries out;
  out.claim = true;
  const std::uint64_t longOne = Submit(At(40, 2), At(56, 2), out);
  Submit(At(1, 1), At(2, 2), out);  // queued behind the long one
  int frames = 0;
  for (; out.seen.empty() && frames < 1000; ++frames) {
    EXPECT_EQ(service.PendingCount(), 2u);
    service.Tick();
  }
  ASSERT_FALSE(out.seen.empty());
  EXPECT_EQ(out.seen[0].first, longOne);  // the short request waited its turn
  const int expanded = out.held[0]->SearchedNodes();
  EXPECT_GT(expanded, 1000);
  const int slices = (expanded + 49) / 50;
  EXPECT_EQ(frames, (slices + 9) / 10);
  // Searched in the same frame when budget is left, else in the next one.
  EXPECT_EQ(out.seen.size(), slices % 10 == 0 ? 1u : 2u);
  service.Tick();
  EXPECT_EQ(out.seen.size(), 2u);

  // With no budget at all each frame still makes one slice of progress.
  service.Settings().maxFrameTime = 0ns;
  out.seen.clear();
  Submit(At(40, 2), At(56, 2), out);
  for (frames = 0; out.seen.empty() && frames < 1000; ++frames) service.Tick();
  EXPECT_EQ(frames, (expanded + 49) / 50);
}

TEST_F(PathServiceTest, ClaimedPathsStayOutOfThePoolUntilReleased) {
  Load({"......"});
  Deliveries out;
  out.claim = true;
  Submit(At(0, 0), At(5, 0), out);
  service.Tick();
  ASSERT_EQ(out.held.size(), 1u);
  EXPECT_EQ(out.held[0]->ClaimCount(), 1);
  EXPECT_EQ(service.Pool().Created(), 1);
  EXPECT_EQ(service.Pool().Idle(), 0);

  // While held, later requests get other paths and the held one is untouched.
  out.claim = false;
  for (int i = 0; i < 20; ++i) {
    Submit(At(1, 0), At(2, 0), out);
    service.Tick();
  }
  EXPECT_EQ(service.Pool().Created(), 2);
  EXPECT_EQ(service.Pool().Idle(), 1);
  EXPECT_EQ(out.held[0]->VectorPath().back(), At(5, 0));

  // A second claim; both releases are needed.
  ClaimedPath second = out.held[0]->Claim();
  out.held[0].Release();
  EXPECT_FALSE(out.held[0]);
  EXPECT_EQ(service.Pool().Idle(), 1);
  second.Release();
  EXPECT_EQ(service.Pool().Idle(), 2);
  second.Release();  // releasing an empty claim does nothing
  EXPECT_EQ(service.Pool().Idle(), 2);
}

TEST(PathServiceLifetimeTest, ClaimsOutliveTheService) {
  Deliveries out;
  out.claim = true;
  int undelivered = 0;
  {
    PathService local;
    ASSERT_TRUE(local.LoadGraphs(MapFile({"...."})));
    local.Submit({.start = At(0, 0), .end = At(3, 0), .callback = out.Callback()});
    local.Tick();
    local.Submit({.start = At(0, 0), .end = At(3, 0), .callback = [&](Path&) { ++undelivered; }});
  }
  EXPECT_EQ(undelivered, 0);
  ASSERT_EQ(out.held.size(), 1u);
  EXPECT_EQ(out.held[0]->VectorPath().size(), 4u);
  out.held[0].Release();  // the pool is gone: the path is simply freed
}

TEST_F(PathServiceTest, RequestsOfGoneOrCancelledRequestersGetNoCallback) {
  Load({"......"});
  int calls = 0;
  std::vector<int> order;
  {
    Seeker gone;
    gone.SetPathCallback([&](Path&) { ++calls; });
    gone.StartPath(service, At(0, 0), At(5, 0));
  }
  Seeker seeker;
  seeker.SetPathCallback([&](Path& path) { order.push_back(static_cast<int>(path.NodePath().back())); });
  seeker.StartPath(service, At(0, 0), At(4, 0));
  seeker.StartPath(service, At(0, 0), At(3, 0));  // replaces the first request
  EXPECT_TRUE(seeker.IsSearching());
  Deliveries out;
  const std::uint64_t cancelled = Submit(At(0, 0), At(2, 0), out);
  EXPECT_TRUE(service.Cancel(cancelled));
  EXPECT_FALSE(service.Cancel(cancelled));
  EXPECT_EQ(service.PendingCount(), 1u);

  service.Tick();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(order, std::vector<int>{3});
  EXPECT_TRUE(out.seen.empty());
  EXPECT_FALSE(seeker.IsSearching());
  EXPECT_EQ(service.Pool().Idle(), service.Pool().Created());

  // A requester destroyed by an earlier callback of the same frame.
  auto victim = std::make_unique<Seeker>();
  victim->SetPathCallback([&](Path&) { ++calls; });
  Seeker killer;
  killer.SetPathCallback([&](Path&) { victim.reset(); });
  killer.StartPath(service, At(0, 0), At(1, 0));
  victim->StartPath(service, At(0, 0), At(2, 0));
  service.Tick();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(service.Pool().Idle(), service.Pool().Created());
}

TEST_F(PathServiceTest, GoneRequesterStopsItsSearchMidway) {
  GraphSet set;
  set.grids.emplace_back(GridGraphSettings{.width = 200, .depth = 200, .center = {100, 100, 0}});
  service.SetGraphs(std::move(set));
  service.Settings().expansionsPerClockCheck = 10;
  service.Settings().heuristic = Heuristic::None;
  perRead = 1ms;
  auto seeker = std::make_unique<Seeker>();
  seeker->SetPathCallback([](Path&) { FAIL() << "callback of a destroyed seeker"; });
  seeker->StartPath(service, At(0, 0), At(199, 199));
  service.Tick();
  EXPECT_EQ(service.PendingCount(), 1u);
  seeker.reset();
  EXPECT_EQ(service.PendingCount(), 0u);

  Deliveries out;
  Submit(At(0, 0), At(1, 1), out);
  service.Tick();  // the abandoned search does not hold this one up
  EXPECT_EQ(out.seen.size(), 1u);
}

TEST_F(PathServiceTest, ReplacingGraphsFailsUndeliveredRequests) {
  Load({"....."});
  Deliveries out;
  out.claim = true;
  Submit(At(0, 0), At(4, 0), out);

  const std::vector<std::byte> damaged(10, std::byte{0x41});
  Result<const GraphSet*> bad = service.LoadGraphs(damaged);
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.ErrorMessage().find("header"), std::string::npos) << bad.ErrorMessage();
  EXPECT_EQ(service.Graphs().FirstGrid()->Width(), 5);  // old graphs kept, request untouched
  EXPECT_EQ(service.PendingCount(), 1u);

  Load({"...", "..."});
  EXPECT_TRUE(out.seen.empty());  // not answered inside the load
  service.Tick();
  ASSERT_EQ(out.held.size(), 1u);
  EXPECT_EQ(out.held[0]->Error(), "graphs replaced");
  EXPECT_EQ(service.Graphs().FirstGrid()->Width(), 3);
}

TEST_F(PathServiceTest, CallbacksMaySubmitAndTickAgain) {
  Load({"....."});
  Deliveries out;
  std::uint64_t inner = 0;
  service.Submit({.start = At(0, 0), .end = At(4, 0), .callback = [&](Path& path) {
                    out.seen.emplace_back(path.Id(), true);
                    inner = Submit(At(4, 0), At(0, 0), out);
                    service.Tick();  // ignored: no nested delivery
                  }});
  service.Tick();
  EXPECT_EQ(out.seen.size(), 1u);
  EXPECT_EQ(service.PendingCount(), 1u);
  service.Tick();
  ASSERT_EQ(out.seen.size(), 2u);
  EXPECT_EQ(out.seen[1].first, inner);
}

TEST_F(PathServiceTest, SeekerAppliesItsTagsAndSmoothing) {
  Load({
      "S111G",
      ".###.",
      ".....",
  });
  std::vector<Vec3> points;
  Seeker seeker;
  seeker.traversableTags = 1u;  // walking: ground only
  seeker.smoothing = SimpleSmooth{};
  seeker.SetPathCallback([&](Path& path) { points = path.VectorPath(); });
  seeker.StartPath(service, At(0, 2), At(4, 2));
  service.Tick();
  // Around the sky cells: 8 unit steps, subdivided into pieces of 0.5.
  ASSERT_EQ(points.size(), 17u);
  EXPECT_EQ(points.front(), At(0, 2));
  EXPECT_EQ(points.back(), At(4, 2));
  for (const Vec3& p : points) EXPECT_LE(p.y, 2.5f);

  seeker.traversableTags = 3u;  // flying: straight over them
  seeker.StartPath(service, At(0, 2), At(4, 2));
  service.Tick();
  ASSERT_EQ(points.size(), 9u);
  for (const Vec3& p : points) EXPECT_FLOAT_EQ(p.y, 2.5f);
}

}  // namespace
}  // namespace tessera::pathfinding
