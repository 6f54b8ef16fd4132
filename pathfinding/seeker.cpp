#include "pathfinding/seeker.h"

#include "pathfinding/path_service.h"

namespace tessera::pathfinding {

std::uint64_t Seeker::StartPath(PathService& service, Vec3 start, Vec3 end) {
  _token = std::make_shared<const int>(0);
  PathRequest request;
  request.start = start;
  request.end = end;
  request.tags = traversableTags;
  request.owner = std::weak_ptr<const void>(_token);
  // The service checks the owner before calling, so `this` is alive here.
  request.callback = [this](Path& path) { Deliver(path); };
  return service.Submit(std::move(request));
}

void Seeker::Deliver(Path& path) {
  _token.reset();
  if (!_callback) return;
  if (smoothing && path.Succeeded()) smoothing->Apply(path.VectorPath());
  // A copy, so a handler that replaces itself stays alive while it runs.
  const PathCallback callback = _callback;
  callback(path);
}

}  // namespace tessera::pathfinding
