/*
 * Decides when a path object goes back to its pool for reuse: no claim is left, the service has
 * let go of it and it is not idle already.
 */
#include "pathfinding/path.h"

namespace tessera::pathfinding {

ClaimedPath Path::Claim() {
  ++_claims;
  return ClaimedPath(shared_from_this());
}

void Path::Unclaim() {
  if (_claims > 0) --_claims;
  ReturnIfUnused();
}

void Path::ReturnIfUnused() {
  // Return resets a path to Idle, so this test also keeps a pooled path from being added a second
  // time.
  if (_claims > 0 || _heldByService || _state == PathState::Idle) return;
  // With the pool gone the path is not recycled; its last shared pointer frees it.
  if (std::shared_ptr<PathPool> pool = _pool.lock()) pool->Return(shared_from_this());
}

void Path::Reset() {
  _id = 0;
  _state = PathState::Idle;
  _error.clear();
  _start = _end = Vec3{};
  _tags = ALL_TAGS;
  _graphIndex = -1;
  _searchedNodes = 0;
  _nodePath.clear();  // capacity kept for the next request
  _vectorPath.clear();
  _claims = 0;
  _heldByService = false;
}

ClaimedPath& ClaimedPath::operator=(ClaimedPath&& other) noexcept {
  if (this != &other) {
    Release();
    _path = std::move(other._path);
  }
  return *this;
}

void ClaimedPath::Release() {
  if (!_path) return;
  // Emptying the member first makes a repeated Release harmless, and the local keeps the path
  // alive through Unclaim.
  std::shared_ptr<Path> path = std::move(_path);
  path->Unclaim();
}

std::shared_ptr<Path> PathPool::Get() {
  std::shared_ptr<Path> path;
  if (_idle.empty()) {
    path = std::make_shared<Path>();
    path->_pool = weak_from_this();
    ++_created;
  } else {
    path = std::move(_idle.back());
    _idle.pop_back();
  }
  return path;
}

void PathPool::Return(std::shared_ptr<Path> path) {
  path->Reset();
  _idle.push_back(std::move(path));
}

}  // namespace tessera::pathfinding
