#pragma once
// Path: the result of one path request, pooled by its PathService.
//
// The service holds a path from submission until its callback has returned.
// A receiver that keeps the path beyond the callback claims it
// (`ClaimedPath held = path.Claim();`) and releases the claim when done
// (`held.Release()` or destruction). When the service is done with it and no
// claim is left, the path goes back to the pool and is reused by a later
// request, so a receiver must not keep a plain reference past its callback.
// A claim keeps the path's memory alive even after the service is gone.
//
// Main thread only, like the service.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pathfinding/node_flags.h"
#include "pathfinding/vec3.h"

namespace tessera::pathfinding {

class ClaimedPath;
class PathPool;

enum class PathState : std::uint8_t {
  Idle,       // in the pool
  Queued,     // submitted, not searched yet
  Searching,  // its search has started
  Succeeded,  // nodes and points are set
  Failed,     // Error() tells why
};

class Path : public std::enable_shared_from_this<Path> {
 public:
  std::uint64_t Id() const { return _id; }
  PathState State() const { return _state; }
  bool Succeeded() const { return _state == PathState::Succeeded; }
  bool IsError() const { return _state == PathState::Failed; }
  const std::string& Error() const { return _error; }

  Vec3 StartPoint() const { return _start; }
  Vec3 EndPoint() const { return _end; }
  TagMask Tags() const { return _tags; }
  /// Position of the searched graph in the service's set, or -1.
  int GraphIndex() const { return _graphIndex; }
  /// Nodes expanded by the search.
  int SearchedNodes() const { return _searchedNodes; }

  /// Node indices from start to end, in the searched graph.
  const std::vector<int>& NodePath() const { return _nodePath; }
  /// World points from start to end: the start point when it lies in the
  /// first node's cell, else that node's position; the positions of the nodes
  /// between; the end point when it lies in the last node's cell, else that
  /// node's position. Smoothing rewrites these points.
  const std::vector<Vec3>& VectorPath() const { return _vectorPath; }
  std::vector<Vec3>& VectorPath() { return _vectorPath; }

  ClaimedPath Claim();
  int ClaimCount() const { return _claims; }

  Path() = default;  // made by PathPool only; public for std::make_shared
  Path(const Path&) = delete;
  Path& operator=(const Path&) = delete;

 private:
  friend class PathService;
  friend class PathPool;
  friend class ClaimedPath;

  void Reset();
  void Unclaim();
  void ReturnIfUnused();

  std::uint64_t _id = 0;
  PathState _state = PathState::Idle;
  std::string _error;
  Vec3 _start{};
  Vec3 _end{};
  TagMask _tags = ALL_TAGS;
  int _graphIndex = -1;
  int _searchedNodes = 0;
  std::vector<int> _nodePath;
  std::vector<Vec3> _vectorPath;
  int _claims = 0;
  bool _heldByService = false;
  std::weak_ptr<PathPool> _pool;
};

/// A claim on a path; move-only. Releasing the last claim of a path the
/// service is done with returns it to the pool.
class ClaimedPath {
 public:
  ClaimedPath() = default;
  ClaimedPath(ClaimedPath&& other) noexcept = default;
  ClaimedPath& operator=(ClaimedPath&& other) noexcept;
  ClaimedPath(const ClaimedPath&) = delete;
  ClaimedPath& operator=(const ClaimedPath&) = delete;
  ~ClaimedPath() { Release(); }

  void Release();
  explicit operator bool() const { return _path != nullptr; }
  Path* operator->() const { return _path.get(); }
  Path& operator*() const { return *_path; }
  Path* Get() const { return _path.get(); }

 private:
  friend class Path;
  explicit ClaimedPath(std::shared_ptr<Path> path) : _path(std::move(path)) {}
  std::shared_ptr<Path> _path;
};

/// The pool of idle paths. Owned by a PathService through a shared pointer;
/// paths refer back to it weakly.
class PathPool : public std::enable_shared_from_this<PathPool> {
 public:
  std::shared_ptr<Path> Get();
  void Return(std::shared_ptr<Path> path);

  /// Paths made so far, and how many of them are idle in the pool now.
  int Created() const { return _created; }
  int Idle() const { return static_cast<int>(_idle.size()); }

 private:
  std::vector<std::shared_ptr<Path>> _idle;
  int _created = 0;
};

}  // namespace tessera::pathfinding
