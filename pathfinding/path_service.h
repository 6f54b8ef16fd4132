#pragma once
// PathService: the scene-wide path-finding service. It owns the graph set,
// takes path requests, searches them on the main thread spread over frames,
// and delivers each result on the main thread.
//
// Scheduling: the owner calls Tick() once per frame. Tick searches the queued
// requests in submission order, one at a time, for at most
// `maxFrameTime` (10 ms by default) measured with the service's clock; a
// search that does not finish in one frame goes on in the next. Every Tick
// makes some progress even when the budget is already used up. Then Tick
// calls the callbacks of the requests finished in it, in the order they
// finished (which is submission order). A request is never answered inside
// Submit; requests submitted from a callback are searched from the next Tick.
//
// A request whose owner is gone (see PathRequest::owner) or that was
// cancelled gets no callback and its search stops. Replacing the graphs fails
// every request not delivered yet with the error "graphs replaced".
//
// Start and end points are placed on the nearest node that the request's tag
// mask allows (within `maxNearestNodeDistance`); the search runs on the graph
// whose node is nearest to the start point. An end point that cannot be
// reached fails the request ("no path").
//
// Main thread only. The clock is injectable so tests drive time by hand.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "pathfinding/astar_search.h"
#include "pathfinding/graph_set.h"
#include "pathfinding/jump_point_search.h"
#include "pathfinding/path.h"
#include "pathfinding/result.h"

namespace tessera::pathfinding {

enum class SearchAlgorithm : std::uint8_t {
  AStar,      // A* guided by `heuristic` on every grid
  JumpPoint,  // jump point search where the grid allows it (8 neighbours, no
              // corner cutting; always shortest paths, octile-guided), A* elsewhere
};

struct PathServiceSettings {
  SearchAlgorithm algorithm = SearchAlgorithm::AStar;
  /// Guides A*; jump point search always uses the exact octile distance.
  Heuristic heuristic = Heuristic::Manhattan;
  float heuristicScale = 1.0f;
  std::chrono::nanoseconds maxFrameTime = std::chrono::milliseconds(10);
  /// Node expansions between two clock readings.
  int expansionsPerClockCheck = 256;
  /// World units; a start or end point farther from every allowed node fails.
  float maxNearestNodeDistance = std::numeric_limits<float>::infinity();
};

struct PathRequest {
  Vec3 start{};
  Vec3 end{};
  TagMask tags = ALL_TAGS;
  /// Called on the main thread from Tick with the finished path (succeeded
  /// or failed). Claim the path to keep it beyond the call.
  std::function<void(Path&)> callback;
  /// When set, the request is dropped without a callback once this owner
  /// has expired.
  std::optional<std::weak_ptr<const void>> owner;
};

class PathService {
 public:
  /// Monotonic time since any fixed point.
  using Clock = std::function<std::chrono::nanoseconds()>;
  static std::chrono::nanoseconds SteadyNow();

  explicit PathService(PathServiceSettings settings = {}, Clock clock = &PathService::SteadyNow);
  /// Drops undelivered requests without callbacks. Paths still claimed stay
  /// valid; they are simply not pooled again.
  ~PathService();
  PathService(const PathService&) = delete;
  PathService& operator=(const PathService&) = delete;

  /// Changes apply to searches that start afterwards.
  PathServiceSettings& Settings() { return _settings; }

  /// Replaces all graphs with a serialized graph set. On error the current
  /// graphs stay and the message tells what was wrong with the bytes.
  Result<const GraphSet*> LoadGraphs(std::span<const std::byte> bytes);
  void SetGraphs(GraphSet graphs);
  const GraphSet& Graphs() const { return *_graphs; }

  /// Queues a request; returns its id (never 0).
  std::uint64_t Submit(PathRequest request);
  /// Drops a request not delivered yet; false when there is none with that id.
  bool Cancel(std::uint64_t id);
  /// Searches within the frame budget and delivers finished paths.
  void Tick();

  /// Requests submitted and not delivered or dropped yet.
  std::size_t PendingCount() const;
  const PathPool& Pool() const { return *_pool; }

 private:
  struct Entry {
    std::shared_ptr<Path> path;
    std::function<void(Path&)> callback;
    std::optional<std::weak_ptr<const void>> owner;
    bool cancelled = false;
    bool Dropped() const { return cancelled || (owner && owner->expired()); }
  };

  void StartSearch(Entry&& entry);
  void FinishSearch(AStarSearch::Status status);
  void Fail(Entry&& entry, std::string message);
  void Release(Entry&& entry);
  void FailAllPending(const std::string& message);
  void Deliver();

  PathServiceSettings _settings;
  Clock _clock;
  std::shared_ptr<const GraphSet> _graphs;
  std::shared_ptr<PathPool> _pool;
  std::deque<Entry> _queue;
  std::optional<Entry> _current;
  std::shared_ptr<const GraphSet> _currentGraphs;  // kept alive while _current is searched
  AStarSearch _search;
  JumpPointSearch _jumpSearch;
  bool _jumping = false;  // the current search is _jumpSearch
  std::vector<Entry> _finished;
  std::vector<Entry> _delivering;
  std::uint64_t _nextId = 1;
  bool _ticking = false;
};

}  // namespace tessera::pathfinding
