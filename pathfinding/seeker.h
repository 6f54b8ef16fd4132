#pragma once
// Seeker: a per-object path requester. It holds the object's allowed node
// tags, its result handler and its smoothing step, and keeps at most one
// request in flight: starting a new path or cancelling drops the previous
// request, and destroying the seeker drops it too (no callback, the search
// stops), whichever of seeker and service goes first.
//
// Main thread only. Not movable: the service's callback refers to it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "pathfinding/node_flags.h"
#include "pathfinding/path.h"
#include "pathfinding/simple_smooth.h"
#include "pathfinding/vec3.h"

namespace tessera::pathfinding {

class PathService;

class Seeker {
 public:
  using PathCallback = std::function<void(Path&)>;

  Seeker() = default;
  Seeker(const Seeker&) = delete;
  Seeker& operator=(const Seeker&) = delete;

  /// Allowed tags for later searches (bit n = tag n).
  TagMask traversableTags = ALL_TAGS;
  /// Applied to a succeeded path's points before the handler sees them.
  std::optional<SimpleSmooth> smoothing;

  /// The handler for delivered paths (succeeded or failed); an empty
  /// function unregisters it, and results then go back to the pool unseen.
  void SetPathCallback(PathCallback callback) { _callback = std::move(callback); }

  /// Requests a path from `start` to `end`, dropping any earlier request.
  std::uint64_t StartPath(PathService& service, Vec3 start, Vec3 end);
  /// Drops the request in flight, if any.
  void CancelCurrentPath() { _token.reset(); }
  /// True while a request of this seeker waits for its result.
  bool IsSearching() const { return _token != nullptr; }

 private:
  void Deliver(Path& path);

  PathCallback _callback;
  std::shared_ptr<const int> _token;  // owner of the request in flight
};

}  // namespace tessera::pathfinding
