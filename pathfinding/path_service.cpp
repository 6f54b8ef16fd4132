/*
 * Runs queued path requests in time slices and hands out their results. Submit only queues; Tick
 * moves one request at a time into _current, steps its search until the frame time is spent, and
 * then lets Deliver run the callbacks. Successes and failures alike pass through _finished, so
 * callbacks run from Deliver and not from inside a search. The graph set is shared and constant,
 * and replacing it first fails the requests that still wait or search.
 */
#include "pathfinding/path_service.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "pathfinding/graph_serializer.h"

namespace tessera::pathfinding {
namespace {

// Resets the re-entrancy flag however Tick leaves.
struct TickGuard {
  bool& flag;
  ~TickGuard() { flag = false; }
};

}  // namespace

std::chrono::nanoseconds PathService::SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

PathService::PathService(PathServiceSettings settings, Clock clock)
    : _settings(settings),
      _clock(std::move(clock)),
      _graphs(std::make_shared<const GraphSet>()),
      _pool(std::make_shared<PathPool>()) {}

PathService::~PathService() = default;

Result<const GraphSet*> PathService::LoadGraphs(std::span<const std::byte> bytes) {
  Result<GraphSet> loaded = GraphSerializer::Load(bytes);
  // A failed load returns before SetGraphs, so the current graphs and the pending requests stay as
  // they were.
  if (!loaded) return Error{loaded.ErrorMessage()};
  SetGraphs(std::move(loaded).Value());
  return _graphs.get();
}

void PathService::SetGraphs(GraphSet graphs) {
  // Must come before the swap, because the running search works on a grid of the old set. Requests
  // already in _finished keep their results.
  FailAllPending("graphs replaced");
  _graphs = std::make_shared<const GraphSet>(std::move(graphs));
  _jumpSearch.ClearCache();
}

std::uint64_t PathService::Submit(PathRequest request) {
  std::shared_ptr<Path> path = _pool->Get();
  path->_id = _nextId++;
  path->_state = PathState::Queued;
  path->_start = request.start;
  path->_end = request.end;
  path->_tags = request.tags;
  path->_heldByService = true;
  const std::uint64_t id = path->_id;
  _queue.push_back(Entry{std::move(path), std::move(request.callback), std::move(request.owner)});
  return id;
}

bool PathService::Cancel(std::uint64_t id) {
  const auto cancel = [id](Entry& entry) {
    // Deliver empties a slot before its callback runs, so a request cancelled from its own
    // callback is not found and gives false.
    if (!entry.path || entry.path->Id() != id || entry.cancelled) return false;
    // Only a mark: no container changes here, so a callback may cancel other requests while
    // Deliver walks the list.
    entry.cancelled = true;
    return true;
  };
  if (_current && cancel(*_current)) return true;
  for (Entry& entry : _queue) {
    if (cancel(entry)) return true;
  }
  for (Entry& entry : _finished) {
    if (cancel(entry)) return true;
  }
  for (Entry& entry : _delivering) {
    if (cancel(entry)) return true;
  }
  return false;
}

std::size_t PathService::PendingCount() const {
  std::size_t count = (_current && !_current->Dropped()) ? 1 : 0;
  const auto add = [&count](const auto& entries) {
    for (const Entry& entry : entries) {
      // Finished requests count until their turn in Deliver comes; slots already emptied there do
      // not.
      if (entry.path && !entry.Dropped()) ++count;
    }
  };
  add(_queue);
  add(_finished);
  add(_delivering);
  return count;
}

void PathService::Tick() {
  if (_ticking) return;  // a callback ticking again would reorder deliveries
  _ticking = true;
  const TickGuard guard{_ticking};

  const std::chrono::nanoseconds start = _clock();
  bool stepped = false;
  while (true) {
    if (!_current) {
      if (_queue.empty()) break;
      Entry entry = std::move(_queue.front());
      _queue.pop_front();
      if (entry.Dropped()) {
        Release(std::move(entry));
      } else {
        StartSearch(std::move(entry));
      }
      // StartSearch may have failed the request and left _current empty, so the loop looks again
      // before stepping.
      continue;
    }
    if (_current->Dropped()) {
      Release(std::move(*_current));
      _current.reset();
      _currentGraphs.reset();
      continue;
    }
    // The first step runs whatever the clock says, so even a frame time of zero makes progress.
    // Later checks fall between steps, so a tick can overrun by about one step.
    if (stepped && _clock() - start >= _settings.maxFrameTime) break;
    stepped = true;
    // With a budget of 0 the jump search would return Running without expanding a node, and the
    // request would never end.
    const int budget = std::max(_settings.expansionsPerClockCheck, 1);
    const AStarSearch::Status status = _jumping ? _jumpSearch.Step(budget) : _search.Step(budget);
    if (status != AStarSearch::Status::Running) FinishSearch(status);
  }
  Deliver();
}

void PathService::StartSearch(Entry&& entry) {
  Path& path = *entry.path;
  path._state = PathState::Searching;
  const float maxDistance = _settings.maxNearestNodeDistance;
  int bestGraph = -1;
  int startNode = -1;
  float bestDistance = 0.0f;
  for (std::size_t g = 0; g < _graphs->grids.size(); ++g) {
    const GridGraph& grid = _graphs->grids[g];
    const std::optional<int> node = grid.GetNearest(path._start, path._tags, maxDistance);
    if (!node) continue;
    const Vec3 p = grid.Position(*node);
    const float da = grid.PlaneA(p) - grid.PlaneA(path._start);
    const float db = grid.PlaneB(p) - grid.PlaneB(path._start);
    const float distance = std::sqrt(da * da + db * db);
    // The strict comparison lets the earlier grid win a tie: distances 0.5, 0.3 and 0.3 choose
    // index 1.
    if (bestGraph < 0 || distance < bestDistance) {
      bestGraph = static_cast<int>(g);
      startNode = *node;
      bestDistance = distance;
    }
  }
  if (bestGraph < 0) {
    Fail(std::move(entry), "no traversable node near the start point");
    return;
  }
  const GridGraph& grid = _graphs->grids[static_cast<std::size_t>(bestGraph)];
  // Searches stay within one grid, so the end point is looked up only in the grid chosen for the
  // start. An end that is near another grid alone fails the request.
  const std::optional<int> endNode = grid.GetNearest(path._end, path._tags, maxDistance);
  if (!endNode) {
    Fail(std::move(entry), "no traversable node near the end point");
    return;
  }
  path._graphIndex = bestGraph;
  // Settled once per search; Tick and FinishSearch read the flag to address the same search object
  // that Begin was called on.
  _jumping = _settings.algorithm == SearchAlgorithm::JumpPoint && JumpPointSearch::Supports(grid);
  if (_jumping) {
    _jumpSearch.Begin(grid, startNode, *endNode, path._tags);
  } else {
    _search.Begin(grid, startNode, *endNode, path._tags, {_settings.heuristic, _settings.heuristicScale});
  }
  _current = std::move(entry);
  // This second reference keeps the grid alive for the whole search, and _graphIndex is resolved
  // against it in FinishSearch.
  _currentGraphs = _graphs;
}

void PathService::FinishSearch(AStarSearch::Status status) {
  Entry entry = std::move(*_current);
  _current.reset();
  Path& path = *entry.path;
  path._searchedNodes = _jumping ? _jumpSearch.Expanded() : _search.Expanded();
  if (status != AStarSearch::Status::Found) {
    _currentGraphs.reset();
    Fail(std::move(entry), "no path");
    return;
  }
  const GridGraph& grid = _currentGraphs->grids[static_cast<std::size_t>(path._graphIndex)];
  if (_jumping) {
    _jumpSearch.ExtractPath(path._nodePath);
  } else {
    _search.ExtractPath(path._nodePath);
  }
  const std::vector<int>& nodes = path._nodePath;
  const auto endpoint = [&grid](int node, Vec3 point) {
    // The exact point is used only if it lies in the node's own cell; a point that was moved to a
    // nearby node gets that node's position instead.
    return grid.WorldToCell(point) == grid.Cell(node) ? point : grid.Position(node);
  };
  std::vector<Vec3>& points = path._vectorPath;
  points.clear();
  points.push_back(endpoint(nodes.front(), path._start));
  // Only inner nodes are added here: nodes a, b, c give start, b, end. A path of a single node
  // still gets two points, its start and its end.
  for (std::size_t i = 1; i + 1 < nodes.size(); ++i) points.push_back(grid.Position(nodes[i]));
  points.push_back(endpoint(nodes.back(), path._end));
  path._state = PathState::Succeeded;
  _currentGraphs.reset();
  _finished.push_back(std::move(entry));
}

void PathService::Fail(Entry&& entry, std::string message) {
  entry.path->_state = PathState::Failed;
  entry.path->_error = std::move(message);
  entry.path->_nodePath.clear();
  entry.path->_vectorPath.clear();
  _finished.push_back(std::move(entry));
}

void PathService::Release(Entry&& entry) {
  // The local takes over the callback and owner too, so they are destroyed on return. A path
  // claimed during the callback stays out of the pool until its last claim is released.
  Entry released = std::move(entry);
  released.path->_heldByService = false;
  released.path->ReturnIfUnused();
}

void PathService::FailAllPending(const std::string& message) {
  // The running request fails before the queued ones, which keeps the callbacks in order of
  // submission.
  if (_current) {
    Fail(std::move(*_current), message);
    _current.reset();
    _currentGraphs.reset();
  }
  while (!_queue.empty()) {
    Entry entry = std::move(_queue.front());
    _queue.pop_front();
    Fail(std::move(entry), message);
  }
}

void PathService::Deliver() {
  // Entries left by a callback that threw during an earlier delivery go first.
  if (_delivering.empty()) {
    // Swapping leaves _finished free for new entries: if a callback replaces the graphs, the
    // requests failed by that wait for the next Tick and do not grow the list being walked.
    _delivering.swap(_finished);
  } else {
    for (Entry& entry : _finished) _delivering.push_back(std::move(entry));
    _finished.clear();
  }
  for (Entry& slot : _delivering) {
    // Emptying the slot before the call means a callback that throws is not called again by the
    // next delivery, which skips slots without a path.
    Entry entry = std::move(slot);
    if (!entry.path) continue;
    if (!entry.Dropped() && entry.callback) entry.callback(*entry.path);
    Release(std::move(entry));
  }
  _delivering.clear();
}

}  // namespace tessera::pathfinding
